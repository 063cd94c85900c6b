// Hostile bytes through the 7z reader: headers, coder graphs and every decoder, with and
// without a password. Nothing may crash, hang or allocate by declared sizes.
#include "archives_coeur/7z/format.hpp"
#include "archives_coeur/7z/decodeur.hpp"
#include "archives_coeur/7z/entete.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    using namespace zizuze::archives;
    for (int essai = 0; essai < 2; ++essai) {
        FluxMemoire flux(std::span<const std::uint8_t>(donnees, taille));
        sz::CacheCles cles(essai ? std::optional(sz::utf8_vers_utf16le("mdp")) : std::nullopt);
        auto a = sz::lire_archive(flux, cles);
        if (!a) {
            (void)erreur_7z(a.error(), essai == 1);
            continue;
        }
        std::vector<std::uint8_t> t(65536);
        for (std::size_t i = 0; i < a->dossiers.size() && i < 4; ++i) {
            auto l = sz::ouvrir_dossier(flux, *a, i, cles);
            if (!l) continue;
            std::uint64_t total = 0;
            while (total < (1u << 20)) {
                auto r = (*l)->lire(t);
                if (!r || *r == 0) break;
                total += *r;
            }
        }
    }
    return 0;
}
