// Unicode helpers of the server's texts: repair, lower case, counting characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

// Full Unicode lower case (ICU root locale); invalid UTF-8 replaced first.
std::string minuscules(std::string_view texte);
// Number of Unicode scalar values / first n of them (input assumed UTF-8).
std::size_t nombre_caracteres(std::string_view texte);
std::string premiers_caracteres(std::string_view texte, std::size_t n);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_repare(std::string_view octets);

} // namespace zizuze::ecrans
