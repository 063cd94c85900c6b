// The headers of a chunk the page pushes for the phone: "x-zizuze-debut" read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zizuze::mon_pc {

inline constexpr std::size_t MORCEAU_MAX = 4194304;

// An optional "+" then one or more decimal digits, at most 2^64-1; anything else is none
// (empty, a sign alone, "-", spaces, hexadecimal, too large).
std::optional<std::uint64_t> lire_debut(std::string_view texte);

} // namespace zizuze::mon_pc
