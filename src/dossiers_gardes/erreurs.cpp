#include "dossiers_gardes/erreurs.hpp"

#include "coquille/erreurs.hpp"

namespace zizuze::dossiers_gardes {

std::string_view code_erreur(const Erreur& e)
{
    using S = Erreur::Sorte;
    switch (e.sorte) {
    case S::introuvable: return "introuvable";
    case S::interdit: return "interdit";
    case S::dossier: return "dossier";
    case S::disque: return "disque";
    }
    return "disque";
}

std::string texte_erreur_disque(int numero)
{
    return coquille::texte_erreur_systeme(numero);
}

} // namespace zizuze::dossiers_gardes
