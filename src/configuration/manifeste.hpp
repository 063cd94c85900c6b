// The permission manifest: an "allow-" and a "deny-" permission for each IPC command, and
// the entries that the plug-ins bring for their own commands.
#pragma once

#include <string>
#include <string_view>

#include "cadre/acces.hpp"

namespace zizuze::configuration {

// "archives_tache_annuler" -> "archives-tache-annuler".
std::string suffixe_permission(std::string_view commande);

// "__app-acl__": 566 permissions, ordered by identifier.
cadre::EntreeManifeste entree_application();

cadre::Manifeste manifeste();

} // namespace zizuze::configuration
