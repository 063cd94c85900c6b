// The offline home page's commands ("ohl_"): recent documents, opening and creating
// documents, and the retries that take the main window back to the site.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "cadre/ipc.hpp"

namespace zizuze::hors_ligne {

inline constexpr std::size_t NOUVEAU_MAX = 104857600;

void ohl_nouveau(cadre::Appel& appel);
void ohl_ouvrir_fichier(cadre::Appel& appel);
void ohl_ouvrir_recent(cadre::Appel& appel);
void ohl_ouvrir_zizuze(cadre::Appel& appel);
void ohl_recents(cadre::Appel& appel);
void ohl_reessayer(cadre::Appel& appel);
void ohl_site_joignable(cadre::Appel& appel);

// A proposed name made a file name: at most 150 characters, no control character nor
// any of "*/:<>?\|, blanks and dots trimmed; answers (file name, kind) or
// "format non autorisé : " and the extension.
std::expected<std::pair<std::string, std::string>, std::string> fichiers_nom_autorise(std::string_view nom);

} // namespace zizuze::hors_ligne
