// The set-up hook: run once on the main thread when the event loop is ready. Puts the
// print item in the menu, clears leftovers, starts the LAN server, builds the status-bar
// menu, creates the main window on the site and opens the files named at launch.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cadre/application.hpp"
#include "cadre/menu.hpp"

namespace zizuze::demarrage {

// The print item placed in the file menu ("Fichier" or "File"), or a new file menu at 1.
void poser_impression(cadre::Menu& menu, std::string_view langue);

// The hook as the framework calls it: the process's own arguments and working folder.
std::expected<void, std::string> preparer_application(cadre::Application& appli);

// The same with given arguments (program first) and working folder.
std::expected<void, std::string> preparer_application_avec(cadre::Application& appli,
                                                           const std::vector<std::string>& arguments,
                                                           const std::string& dossier);

// This process's command line (program first).
std::vector<std::string> arguments_du_processus();

} // namespace zizuze::demarrage
