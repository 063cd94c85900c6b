// The status-bar icon "brenza" and its menu: open, reload, the music player, side notes,
// mini windows, quit; texts in the interface language.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::demarrage {

// The fifteen entries, texts in the language ("fr", "en", "es", "de" or "it").
cadre::Menu modele_menu_barre_etat(std::string_view langue);

// Builds the icon with its menu (the framework keeps it under the id "brenza").
std::expected<void, std::string> menu_barre_etat(const cadre::Application& appli);

// A left click, on release, brings the main window forward; all else is ignored.
void clic_icone_etat(cadre::Application& appli, const cadre::EvenementIcone& e);

// The menu's entries that the shell itself carries out.
void traiter_menu_barre_etat(cadre::Application& appli, const std::string& id);

} // namespace zizuze::demarrage
