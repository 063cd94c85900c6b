// Hostile bytes for our RAR 4 and RAR 5 header scanner: it ends on the end header, the end of
// the data or a clean error, whatever sizes the headers declare.
#include "archives_coeur/formats/rar_entetes.hpp"

using namespace zizuze::archives;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    FluxMemoire flux({donnees, taille});
    auto v = scanner_volume_rar(flux);
    if (v) {
        for (const auto& f : v->fichiers) (void)nom_volume_rar_suivant(f.nom, v->nouvelle_numerotation);
    }
    return 0;
}
