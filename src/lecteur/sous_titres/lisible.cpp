#include "lecteur/sous_titres/lisible.hpp"

#include <algorithm>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "fichiers/lecture.hpp"

namespace zizuze::lecteur::sous_titres {

std::optional<SousTitreLisible> sous_titre_lisible(const std::filesystem::path& chemin, std::uint64_t maximum)
{
    auto octets = fichiers::lire_octets(chemin, maximum);
    if (!octets || std::find(octets->begin(), octets->end(), std::uint8_t{0}) != octets->end())
        return std::nullopt;
    return SousTitreLisible{coquille::nom_de_fichier_ou(chemin, "sous-titres.srt"), coquille::decoder_cp1252(*octets)};
}

std::optional<SousTitreLisible> sous_titres_lire_srt(const std::vector<std::filesystem::path>& chemins,
                                                     std::uint64_t maximum)
{
    for (const auto& chemin : chemins)
        if (auto lisible = sous_titre_lisible(chemin, maximum))
            return lisible;
    return std::nullopt;
}

} // namespace zizuze::lecteur::sous_titres
