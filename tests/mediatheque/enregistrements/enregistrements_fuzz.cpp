// Any bytes given to the readers of the library files: no crash, and whatever UTF-8 text is
// accepted is written in a form that reads back to the same bytes.
#include "mediatheque/enregistrements/cache/cache.hpp"
#include "mediatheque/enregistrements/fillers.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"
#include "mediatheque/enregistrements/reglage.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zizuze::mediatheque;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    (void)fillers_lire(texte);
    // The loader refuses files that are not UTF-8 before any reader sees them, and the
    // writer repairs what it writes: the round trip only holds for what the loader passes.
    if (!json::utf8_valide(texte))
        return 0;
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
    return 0;
}
