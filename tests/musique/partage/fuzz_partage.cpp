// The two readers of outside input of music sharing: share tickets (from other accounts'
// devices) and the shares file. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "musique/partage/billet.hpp"
#include "musique/partage/partages.hpp"

using namespace zizuze::musique::partage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0)
        return 0;
    const std::string_view texte(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    if (donnees[0] & 1) {
        std::array<std::uint8_t, 32> cle{};
        cle.fill(3);
        (void)lire_billet(cle, texte, 1'000'000);
    } else {
        auto l = partages_depuis_texte(texte);
        // What was read writes back and reads again the same.
        if (!(partages_depuis_texte(partages_vers_texte(l)) == l))
            __builtin_trap();
    }
    return 0;
}
