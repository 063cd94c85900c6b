// The shell's small settings files, replaced whole and private to the user.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace zizuze::demarrage {

// Writes the content through a temporary file of its own (0600, flushed) renamed over the
// file: a link planted there is replaced, never followed, and a crash leaves the old file
// or the new one. The error is the errno value; the temporary file never survives it.
std::expected<void, int> remplacer_fichier_entier(const std::filesystem::path& chemin, std::string_view contenu);

} // namespace zizuze::demarrage
