// The IPC dispatcher: one call, selected by its exact name in the command table.
#pragma once

#include <span>

#include "cadre/aiguillage.hpp"

namespace zizuze::appli {

// True for every name of the table (the handler answers); false, unanswered, otherwise.
bool aiguilleur_commandes(cadre::Appel&& appel);

std::span<const cadre::LigneCommande> table_commandes();

} // namespace zizuze::appli
