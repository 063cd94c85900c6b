// The parsers that read bytes from the user's files and from pages: ID3v2 frames and
// chapters, the Nero chapter list, AIFF to WAV, picture kinds, the index file, take
// descriptions and sheets. The first byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "musique/collections/fiches.hpp"
#include "conversion/aiff_wav.hpp"
#include "musique/fichiers/chapitres.hpp"
#include "musique/fichiers/etiquettes_gain.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/index_json.hpp"

using namespace zizuze::musique;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0)
        return 0;
    std::span<const std::uint8_t> o(donnees + 1, taille - 1);
    std::string_view texte(reinterpret_cast<const char*>(o.data()), o.size());
    switch (donnees[0] % 6) {
    case 0:
        for (std::uint8_t v : {3, 4})
            (void)id3v2_chapitres(id3v2_trames(o, v), v);
        break;
    case 1:
        (void)mp4_chapitres_chpl(o);
        break;
    case 2:
        (void)zizuze::conversion::aiff_octets_en_wav(o);
        break;
    case 3: {
        auto v = nlohmann::json::parse(texte, nullptr, false);
        if (!v.is_discarded()) {
            auto index = index_depuis_json(v);
            (void)index_vers_texte(index);
        }
        break;
    }
    case 4:
        (void)vue_chant("0123456789abcdef", texte, 1);
        break;
    default:
        (void)sorte_image(o);
        (void)musique_etiquette_nombre(texte);
        (void)musique_etiquette_texte(texte);
        (void)musique_etiquette_crete(texte);
        (void)texte_etiquette_propre(texte);
        break;
    }
    return 0;
}
