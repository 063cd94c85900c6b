// The query values of the media-library routes: ids, short texts, flags and whole numbers,
// each refused or ignored by the same rules everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

// 1 to 64 characters, each an ASCII digit, an ASCII letter or ".".
bool id_media_route_valide(std::string_view id);

// Kept when at most 80 bytes of ASCII digits, letters and "."; otherwise absent.
std::optional<std::string> ecrans_texte_court(std::optional<std::string_view> texte);

// An optional leading "+" then decimal digits, without overflow; none otherwise.
std::optional<std::uint64_t> nombre_entier(std::string_view texte);
std::optional<std::uint32_t> nombre_entier_32(std::string_view texte);

// "langue" given to dictation only when it is exactly two lower-case ASCII letters.
std::optional<std::string> langue_dictee(std::optional<std::string_view> texte);

} // namespace zizuze::mediatheque
