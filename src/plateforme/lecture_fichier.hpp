// Whole-file reading of the program's small files (settings, choices, records).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::plateforme {

// The bytes of a regular file; none when it is missing, not a regular file (a folder, or a
// pipe that would block) or cannot be read to its end.
std::optional<std::string> lire_fichier(const std::filesystem::path& chemin);

} // namespace zizuze::plateforme
