// Tool output the pass reads: ffmpeg's black-frame lines and copied ASS scripts.
#include "mediatheque/analyse/effets_ass.hpp"
#include "mediatheque/analyse/reperes_etape.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    (void)zizuze::mediatheque::analyse::script_ass_a_effets(texte);
    for (const double duree : {0.0, 1300.0, 1e300})
        (void)zizuze::mediatheque::analyse::generique_par_noir(texte, duree, 1150.0);
    (void)zizuze::mediatheque::analyse::nombre_apres_cle(texte, "black_start:");
    return 0;
}
