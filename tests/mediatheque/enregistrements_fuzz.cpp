// Any bytes given to the readers of the library files: no crash, and whatever is accepted
// is written in a form that reads back to the same bytes.
#include "mediatheque/cache.hpp"
#include "mediatheque/fillers.hpp"
#include "mediatheque/reglage.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zizuze::mediatheque;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    if (auto c = cache_lire_json(texte)) {
        std::string a, b;
        cache_ecrire_json(*c, a);
        auto relu = cache_lire_json(a);
        if (!relu)
            std::abort();
        cache_ecrire_json(*relu, b);
        if (a != b)
            std::abort();
    }
    if (auto r = reglage_lire_json(texte)) {
        std::string a, b;
        reglage_ecrire_json(*r, a);
        auto relu = reglage_lire_json(a);
        if (!relu)
            std::abort();
        reglage_ecrire_json(*relu, b);
        if (a != b)
            std::abort();
    }
    (void)fillers_lire(texte);
    return 0;
}
