#include "mediatheque/noms/spectacles.hpp"

#include "coquille/texte.hpp"
#include "caracteres/unicode.hpp"

#include <array>

namespace zizuze::mediatheque {

namespace {

using namespace std::string_view_literals;

constexpr std::array mots_spectacle{
    "spectacles"sv, "spectacle"sv, "espectaculos"sv, "espectaculo"sv, "spettacoli"sv, "spettacolo"sv,
    "buhnenshows"sv, "buhnenprogramme"sv, "standup"sv, "stand up"sv, "one man show"sv, "one man shows"sv,
    "one woman show"sv, "comedy specials"sv,
};

} // namespace

const std::vector<std::string_view>& spectacle_mots_enfants()
{
    static const std::vector<std::string_view> mots{
        "enfants", "enfant", "jeunesse", "kids", "children", "ninos", "infantil", "bambini", "kinder", "pour les petits",
    };
    return mots;
}

std::string spectacle_normaliser(std::string_view texte)
{
    const auto plat = coquille::texte_sans_accents(texte);
    std::string r;
    r.reserve(plat.size());
    bool espace = false;
    for (std::size_t i = 0; i < plat.size();) {
        std::size_t debut = i;
        char32_t c = caracteres::lire(plat, i);
        bool garde = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                              : ((c >= 0xAA && caracteres::est_alphabetique(c)) || (c >= 0xB2 && caracteres::est_numerique(c)));
        if (!garde) {
            espace = true;
            continue;
        }
        if (espace && !r.empty())
            r.push_back(' ');
        espace = false;
        r.append(plat, debut, i - debut);
    }
    return r;
}

bool spectacle_contient_mot(std::string_view texte, std::span<const std::string_view> mots)
{
    std::string borde = " ";
    borde += texte;
    borde += ' ';
    for (auto mot : mots) {
        std::string aiguille = " ";
        aiguille += mot;
        aiguille += ' ';
        if (borde.find(aiguille) != std::string::npos)
            return true;
    }
    return false;
}

SpectacleDossier spectacle_dossier(std::string_view nom)
{
    const auto n = spectacle_normaliser(nom);
    for (auto mot : mots_spectacle) {
        if (n == mot || (n.starts_with(mot) && n.size() > mot.size() && n[mot.size()] == ' ')) {
            auto reste = coquille::rogner(std::string_view(n).substr(mot.size()));
            return spectacle_contient_mot(reste, spectacle_mots_enfants()) ? SpectacleDossier::spectacles_enfants
                                                                           : SpectacleDossier::spectacles;
        }
    }
    return SpectacleDossier::aucun;
}

} // namespace zizuze::mediatheque
