// Media kinds of served and uploaded files, by their extension.
#pragma once

#include <optional>
#include <string_view>

#include "coquille/types_mime.hpp"

namespace zizuze::ecrans {

// "video", "image", "musique" by the extension, or none.
std::optional<std::string_view> categorie_par_extension(std::string_view nom);
// Content type of a served file: the shell's one table, shared with the phone's reads.
using coquille::type_mime_par_extension;
// The text after the last dot of a name; empty when there is none.
std::string_view extension_de(std::string_view nom);

} // namespace zizuze::ecrans
