// What the page receives of a guard refusal: its code, or the system's own text for a
// failed open, read or status call.
#pragma once

#include <string>

#include "mon_pc/erreurs.hpp"

namespace zizuze::dossiers_pc {

inline std::string texte_pour_page(const mon_pc::ErreurMonPc& e)
{
    if (e.sorte == mon_pc::ErreurMonPc::Sorte::disque)
        return e.texte;
    return std::string(mon_pc::code_erreur_mon_pc(e));
}

} // namespace zizuze::dossiers_pc
