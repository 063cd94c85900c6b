// Language words of names and tracks (fre, Français, German...) as two-letter codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zizuze::caracteres {

std::optional<std::string> langue_vers_code(std::string_view mot);

} // namespace zizuze::caracteres
