// What the open documents ask of the archive windows: the file a window comes back on after
// an update restart, and whether its task would be lost by one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::archives {

// The archive the window `cle` shows, when it was opened on a file.
std::optional<std::filesystem::path> fichier_a_rouvrir(const cadre::Application& appli, const std::string& cle);

// An archive window whose task runs or is paused.
bool archive_occupee(const cadre::Application& appli, const std::string& cle);

} // namespace zizuze::archives
