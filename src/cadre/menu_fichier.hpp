// The file menu of the menu bar, as the framework's default menu makes it and as the program's
// own items (printing) find it: its id and its title in the session's language.
#pragma once

#include <string_view>

namespace zizuze::cadre {

inline constexpr std::string_view ID_MENU_FICHIER = "cadre:fichier";

// "Fichier", "File", "Archivo", "Datei" or "File" (Italian menus say "File" too) for "fr",
// "en", "es", "de", "it"; English for any other.
std::string_view titre_menu_fichier(std::string_view langue);

} // namespace zizuze::cadre
