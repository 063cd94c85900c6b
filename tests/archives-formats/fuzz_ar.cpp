// Hostile bytes for our ar reader: members are walked to the end or to a clean error, each
// member's data lies inside the input.
#include "archives_coeur/formats/ar_membres.hpp"

using namespace zizuze::archives;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    FluxMemoire flux({donnees, taille});
    auto ar = LecteurAr::ouvrir(flux);
    if (!ar) return 0;
    for (int i = 0; i < 100000; ++i) {
        auto m = ar->suivant();
        if (!m || !*m) break;
        if ((*m)->debut > taille || (*m)->taille > taille - (*m)->debut) __builtin_trap();
        (void)nom_membre_ar((*m)->identifiant);
    }
    return 0;
}
