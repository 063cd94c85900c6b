// UTF-8 helpers of the engine.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::archives {

bool utf8_valide(std::string_view s);
// Every invalid sequence replaced by U+FFFD.
std::string utf8_remplacer(std::string_view s);
// ASCII letters lowered, every other byte kept.
std::string minuscules_ascii(std::string_view s);

} // namespace zizuze::archives
