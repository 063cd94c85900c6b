// UTF-8 helpers of the engine.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::archives {

bool utf8_valide(std::string_view s);
// Appends one code point; a surrogate or a value past U+10FFFF becomes U+FFFD.
void ajouter_utf8(std::string& s, char32_t c);
// Every invalid sequence replaced by U+FFFD.
std::string utf8_remplacer(std::string_view s);
// ASCII letters lowered, every other byte kept.
std::string minuscules_ascii(std::string_view s);

} // namespace zizuze::archives
