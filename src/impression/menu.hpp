// The menu's Print item: the page of the window in front is asked to print.
#pragma once

#include <string>

#include "cadre/application.hpp"

namespace zizuze::impression {

inline constexpr const char* ID_MENU_IMPRIMER = "zizuze-imprimer";
inline constexpr const char* SCRIPT_IMPRIMER = "window.dispatchEvent(new Event('zizuze:imprimer'))";

// For the menu id "zizuze-imprimer": dispatches "zizuze:imprimer" in the focused window's
// page, else in the main window's; a failure leaves one line on the error stream. Other ids
// are not this handler's. Runs on the main thread.
void menu_imprimer(cadre::Application& appli, const std::string& id);

} // namespace zizuze::impression
