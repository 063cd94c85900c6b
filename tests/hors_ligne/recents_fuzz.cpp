// The recent documents' file as the reader meets it: anything at all, never a crash; what it
// accepts is written back and read again to the same list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    using namespace zizuze::hors_ligne;
    std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    auto liste = lire_recents_texte(texte);
    if (!liste.empty() && lire_recents_texte(ecrire_recents_texte(liste)) != liste)
        __builtin_trap();
    (void)contenu_conforme("docx", {donnees, taille});
    (void)contenu_conforme("txt", {donnees, taille});
    return 0;
}
