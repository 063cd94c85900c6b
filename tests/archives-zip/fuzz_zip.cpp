// Hostile bytes through the zip reader: listing, then every entry read with a password
// (traditional and AES paths), never more than a few MiB kept.
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/zip/lecteur.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace zizuze::archives;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    FluxMemoire flux(std::span<const std::uint8_t>(donnees, taille));
    auto archive = ArchiveZip::ouvrir(flux);
    if (!archive) return 0;
    std::vector<std::uint8_t> tampon(65536);
    for (std::size_t i = 0; i < archive->entrees().size() && i < 64; ++i) {
        for (const auto& mdp : {std::optional<std::string>(), std::optional<std::string>("x")}) {
            auto lecteur = archive->ouvrir_entree(flux, i, mdp);
            if (!lecteur) continue;
            std::uint64_t total = 0;
            while (total < (8u << 20)) {
                auto n = (*lecteur)->lire(tampon);
                if (!n || *n == 0) break;
                total += *n;
            }
        }
    }
    return 0;
}
