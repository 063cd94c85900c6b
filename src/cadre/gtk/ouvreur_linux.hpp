// The system's opener on Linux: GIO's default handler for an address or a file, and the
// file manager's own "show this item" (org.freedesktop.FileManager1) to reveal a file.
#pragma once

#include <expected>
#include <string>

namespace zizuze::cadre::gtk {

// Addresses with a scheme go to their handler; absolute paths open with their file type's.
std::expected<void, std::string> ouvrir_avec_le_systeme(const std::string& cible);

// Selects the file in the file manager; falls back to opening its folder when no file
// manager offers the interface.
std::expected<void, std::string> reveler_dans_dossier(const std::string& chemin);

} // namespace zizuze::cadre::gtk
