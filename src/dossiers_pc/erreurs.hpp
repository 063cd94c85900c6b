// What the page receives of a guard refusal: its code, or the system's own text for a
// failed open, read or status call.
#pragma once

#include <string>

#include "dossiers_gardes/erreurs.hpp"

namespace zizuze::dossiers_pc {

inline std::string texte_pour_page(const dossiers_gardes::Erreur& e)
{
    if (e.sorte == dossiers_gardes::Erreur::Sorte::disque)
        return e.texte;
    return std::string(dossiers_gardes::code_erreur(e));
}

} // namespace zizuze::dossiers_pc
