#include "mediatheque/noms/noms_candidats.hpp"

#include <cmath>
#include <cstdlib>

namespace zizuze::mediatheque {

std::optional<std::uint16_t> ecart_annees(std::optional<std::uint16_t> annee_principale,
                                          std::span<const std::uint16_t> autres_annees, std::uint16_t annee)
{
    std::optional<std::uint16_t> meilleur;
    auto essayer = [&](std::uint16_t a) {
        auto ecart = static_cast<std::uint16_t>(std::abs(static_cast<int>(a) - static_cast<int>(annee)));
        if (!meilleur || ecart < *meilleur)
            meilleur = ecart;
    };
    if (annee_principale)
        essayer(*annee_principale);
    for (auto a : autres_annees)
        essayer(a);
    return meilleur;
}

float score_titres(std::string_view titre, const std::optional<std::string>& titre_second,
                   std::span<const std::string> noms, std::span<const VarianteTitre> requete)
{
    float score = 0.0f;
    auto comparer = [&](std::string_view nom) {
        for (const auto& variante : requete) {
            float valeur = titres_similarite(variante.texte, nom) * variante.poids;
            if (!std::isnan(valeur) && valeur > score)
                score = valeur;
        }
    };
    comparer(titre);
    if (titre_second)
        comparer(*titre_second);
    for (const auto& nom : noms)
        comparer(nom);
    return score;
}

} // namespace zizuze::mediatheque
