#include "mediatheque/sous_titres/lisible.hpp"

#include <algorithm>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "fichiers/lecture.hpp"

namespace zizuze::mediatheque::sous_titres {

std::optional<SousTitreLisible> sous_titres_lire_srt(const std::vector<std::filesystem::path>& chemins,
                                                     std::uint64_t maximum, std::size_t debut)
{
    for (std::size_t i = debut; i < chemins.size(); ++i) {
        auto octets = fichiers::lire_octets(chemins[i], maximum);
        if (!octets || std::find(octets->begin(), octets->end(), std::uint8_t{0}) != octets->end())
            continue;
        return SousTitreLisible{coquille::nom_de_fichier_ou(chemins[i], "sous-titres.srt"),
                                coquille::decoder_cp1252(*octets), i};
    }
    return std::nullopt;
}

} // namespace zizuze::mediatheque::sous_titres
