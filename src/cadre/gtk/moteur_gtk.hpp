// The desktop backend on GTK 3 and WebKitGTK 4.1: windows and webviews, the page bridge,
// the local and custom URI schemes, menus, the status-bar icon, dialogs, notifications
// and the system opener. Every GTK and WebKit call runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cadre/moteur.hpp"

namespace zizuze::cadre {

// True when GTK can open the display (X11). Initialises GTK on the calling thread, which
// becomes the main thread.
bool affichage_disponible();

// The GTK backend; without a display, the headless backend (with a line on stderr).
// `entree`: the program's desktop entry id (without ".desktop"), which names its windows'
// class and its dock entry; empty for the program's name.
std::unique_ptr<Moteur> creer_moteur_gtk(std::string_view entree = {});

// The scheme through which the page bridge posts its calls.
inline constexpr std::string_view SCHEMA_PONT = "zizuze-ipc";

} // namespace zizuze::cadre
