// The extension of a document file's name, as the kinds compare it with their lists. Stands
// alone (no window, no disk) for the kinds' name checks that stand alone too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::fichiers {

// The text after the last "." of the name, lowered to ASCII; none for a name without one,
// a hidden name (".bmp"), "..", a path ending in "/", or an extension that is not UTF-8.
std::optional<std::string> extension_minuscule(const std::filesystem::path& chemin);

} // namespace zizuze::fichiers
