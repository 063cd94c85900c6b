// Small text helpers of the network clients (header and chunk parsing, key cleaning).
#pragma once

#include "internet/internet.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::internet::texte_reseau {

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_avec_remplacement(std::string_view octets);

// Words separated by Unicode white space.
std::vector<std::string_view> mots(std::string_view texte);

// Unsigned hexadecimal with an optional leading "+"; the failure describes the cause.
std::expected<std::uint64_t, std::string> lire_hexadecimal(std::string_view texte);

// The status line and headers of a response (the bytes before the blank line).
std::expected<EntetesLus, ErreurEs> entetes_analyser(std::string_view tete);

} // namespace zizuze::internet::texte_reseau
