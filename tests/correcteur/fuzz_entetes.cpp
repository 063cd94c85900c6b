// Any bytes as a downloaded dictionary head or synonym list: the checks never crash.
#include <cstdint>
#include <span>

#include "correcteur/contenus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::span<const std::uint8_t> o(donnees, taille);
    (void)zizuze::correcteur::entete_dic_valide(o);
    (void)zizuze::correcteur::entete_aff_valide(o);
    (void)zizuze::correcteur::liste_synonymes_valide(o);
    (void)zizuze::correcteur::verifier_fichier_correcteur("fr.dic", o);
    (void)zizuze::correcteur::verifier_fichier_correcteur("hunspell.wasm", o);
    return 0;
}
