// The archive windows as a kind of document window (documents/sortes/descriptions.hpp): the
// file a window comes back on after an update restart, and whether its task would be lost by
// one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cadre/application.hpp"
#include "documents/sortes/descriptions.hpp"

namespace zizuze::archives {

// The archive the window `cle` shows, when it was opened on a file.
std::optional<std::filesystem::path> fichier_a_rouvrir(const cadre::Application& appli, const std::string& cle);

// An archive window whose task runs or is paused.
bool archive_occupee(const cadre::Application& appli, const std::string& cle);

// Their row, registered by the program at start.
const documents::DescriptionSorte& description_archives();

} // namespace zizuze::archives
