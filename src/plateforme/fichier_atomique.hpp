// Whole-file replacement: a crash or power loss leaves the old file or the new one, whole.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace zizuze::plateforme {

// Writes `contenu` to `temporaire` (same folder as `final`), created or truncated with mode
// 0600 and never through a symbolic link (a link planted there refuses the write), flushes
// it, renames it over `final`, then flushes the folder. The error is the errno value, so
// that each caller words it in its own way.
std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_,
                                           const std::filesystem::path& temporaire, std::string_view contenu);

} // namespace zizuze::plateforme
