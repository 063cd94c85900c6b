#include "mediatheque/saisons/saisons_regles.hpp"

namespace zizuze::mediatheque {

ComptesSaisons comptes_saisons_anterieures(std::span<const SaisonEpisode> paires, const ComptesSaisons& comptes)
{
    std::uint16_t plus_haute = 0;
    for (const auto& p : paires)
        if (p.saison != 0 && p.episode != 0 && p.saison > plus_haute)
            plus_haute = p.saison;
    // Seasons start at 1: with nothing above season 1 there is nothing before it either.
    if (plus_haute <= 1)
        return {};
    return ComptesSaisons(comptes.begin(), comptes.lower_bound(plus_haute));
}

std::vector<NumeroAbsolu> numeros_absolus(std::span<const SaisonEpisode> paires, const ComptesSaisons& comptes)
{
    std::vector<NumeroAbsolu> r;
    r.reserve(paires.size());
    for (const auto& p : paires) {
        NumeroAbsolu n{p.saison, p.episode, std::nullopt};
        if (p.saison == 1 && p.episode != 0) {
            n.absolu = p.episode;
        } else if (p.saison >= 2 && p.episode != 0) {
            std::uint32_t somme = p.episode;
            bool complet = true;
            for (std::uint16_t s = 1; s < p.saison && complet; ++s) {
                auto it = comptes.find(s);
                if (it == comptes.end())
                    complet = false;
                else
                    somme += it->second;
            }
            if (complet)
                n.absolu = somme;
        }
        r.push_back(n);
    }
    return r;
}

} // namespace zizuze::mediatheque
