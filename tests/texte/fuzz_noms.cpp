// Names and labels sent by pages, cleaned for dialogs and files: never more than asked,
// always valid UTF-8, and a file name that names no other folder and ends with its kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"
#include "texte/regles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    using namespace zizuze;
    auto libelle = texte::texte_libelle_propre(texte);
    auto [nom, sorte] = texte::texte_nom_propose(texte);
    auto nouveau = texte::texte_nom_nouveau(texte, texte::texte_sorte_nouvelle(texte));
    for (const auto& s : {libelle, nom, nouveau})
        if (!coquille::utf8_valide(s) || s.empty())
            std::abort();
    if (nom.find('/') != std::string::npos || nouveau.find('/') != std::string::npos || nom == "." || nom == "..")
        std::abort();
    if (!nom.ends_with("." + sorte) && plateforme::minuscules_ascii(nom).rfind("." + sorte) != nom.size() - sorte.size() - 1)
        std::abort();
    return 0;
}
