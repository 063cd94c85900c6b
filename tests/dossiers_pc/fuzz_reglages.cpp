// The PC folders' settings file as anyone may have left it: whatever the reader accepts,
// the writer writes, and the writer's text reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dossiers_pc/reglages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte = taille ? std::string_view(reinterpret_cast<const char*>(donnees), taille) : std::string_view("");
    auto r = zizuze::dossiers_pc::lire_reglages(texte);
    if (!r)
        return 0;
    auto ecrit = zizuze::dossiers_pc::ecrire_reglages(*r);
    if (!ecrit)
        return 0; // a path that is not UTF-8
    auto relu = zizuze::dossiers_pc::lire_reglages(*ecrit);
    if (!relu)
        std::abort();
    auto reecrit = zizuze::dossiers_pc::ecrire_reglages(*relu);
    if (!reecrit || *reecrit != *ecrit)
        std::abort();
    return 0;
}
