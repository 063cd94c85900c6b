// Hostile bytes for our cpio reader (all four forms): the listing ends, bounded, on the
// trailer or a clean error.
#include "archives_coeur/formats/cpio_entete.hpp"
#include "archives_coeur/format.hpp"

using namespace zizuze::archives;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    FluxMemoire flux({donnees, taille});
    ListeArchive liste;
    liste.format = FormatArchive::Cpio;
    liste.taille = taille;
    if (lecteur_cpio()->lister(liste, flux)) {
        for (const auto& e : liste.entrees)
            if (e.taille > taille) __builtin_trap();
    }
    // The header reader alone, from the start.
    FluxMemoire brut({donnees, taille});
    for (int i = 0; i < 100000; ++i) {
        auto h = lire_entete_cpio(brut);
        if (!h || !*h) break;
        if (!sauter_donnees_cpio(brut, (*h)->taille, (*h)->alignement)) break;
    }
    return 0;
}
