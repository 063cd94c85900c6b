// Mini windows: opened, shown, closed and stacked at the top right of the main display,
// always on top while the user wants it, reopened at start, driven from the tray menu.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::mini {

// The kind's text in a language ("fr", "en", "es", "de", "it"); empty for another kind.
std::string mini_texte_du_genre(std::string_view langue, std::string_view sorte);
// The kind's slot (logical pixels) on a display.
cadre::Position emplacement_mini(const cadre::Ecran& ecran, std::string_view sorte);
// "/mini/<kind>", or "/mini/liste/<id>" with a remembered list.
std::string chemin_mini(std::string_view sorte, const std::optional<std::string>& liste);

std::expected<void, std::string> ouvrir_fenetre_mini(const cadre::Application& appli, const std::string& sorte);
void mini_fermer_fenetre(const cadre::Application& appli, const std::string& sorte);
void mini_regler_premier_plan(const cadre::Application& appli, bool actif);
void mini_rouvrir_fenetres(const cadre::Application& appli);
void mini_ouvrir_depuis_menu(const cadre::Application& appli, const std::string& sorte);

// The tray's "mini-…" entries; false for any other id.
bool traiter_menu_mini(const cadre::Application& appli, const std::string& id);

} // namespace zizuze::mini
