// The folder picker, asked the same way by every module that lets the user choose a folder.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace zizuze::cadre {

class Application;

// One folder chosen in the native dialog over the window `fenetre` (none: no parent), opening in
// `dossier_depart` when given. The dialog is waited for in the blocking pool, never on the
// calling thread. The folder as the dialog gave it; none when the user cancelled or closed it.
std::expected<std::optional<std::string>, std::string>
choisir_dossier(const Application& appli, std::string fenetre, std::string dossier_depart = {});

} // namespace zizuze::cadre
