// UTF-8 helpers of the engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::archives {

bool utf8_valide(std::string_view s);
// Length of the valid UTF-8 sequence that starts at byte i, or 0.
std::size_t sequence_utf8(std::string_view s, std::size_t i);
// Appends one code point; a surrogate or a value past U+10FFFF becomes U+FFFD.
void ajouter_utf8(std::string& s, char32_t c);
// Every invalid sequence replaced by U+FFFD.
std::string utf8_remplacer(std::string_view s);
// An entry's name as the archive stores it: its bytes, UTF-8 or not. Two names that differ in
// one byte that is not UTF-8 stay two (listed apart, never counted as duplicates) and each is
// extracted under its own bytes; the listings turn them into text that gives them back.
std::string nom_stocke(std::span<const std::uint8_t> octets);
std::string nom_stocke(std::string_view octets);
// ASCII letters lowered, every other byte kept.
std::string minuscules_ascii(std::string_view s);

} // namespace zizuze::archives
