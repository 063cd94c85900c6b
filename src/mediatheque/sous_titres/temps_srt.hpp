// SubRip times: "hh:mm:ss,mmm" read leniently and written in the one usual form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque::sous_titres {

// "h:m:s.f" or "m:s.f" (a comma counts as the dot); the fraction keeps three digits, padded
// on the right. Fields are unsigned decimals (an optional "+"), not bounded to 59. None on an
// empty or signed field, a wrong field count or an overflow.
std::optional<std::uint64_t> temps_srt_lire(std::string_view texte);

// "{:02}:{:02}:{:02},{:03}"; hours take more digits past 99.
std::string temps_srt_ecrire(std::uint64_t ms);

} // namespace zizuze::mediatheque::sous_titres
