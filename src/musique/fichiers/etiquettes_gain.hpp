// Loudness tags turned into numbers: R128 fixed-point gains and ReplayGain texts.
#pragma once

#include <optional>
#include <string_view>

namespace zizuze::musique {

// "R128_*_GAIN": a 16-bit signed count of 1/256 dB; answers count / 256 + 5 dB.
std::optional<float> musique_etiquette_nombre(std::optional<std::string_view> texte);

// ReplayGain: "-6,54 dB" and the like; finite, at most 64 in absolute value.
std::optional<float> musique_etiquette_texte(std::optional<std::string_view> texte);

// A ReplayGain peak: "," read as ".", kept when above 0 and at most 10.
std::optional<float> musique_etiquette_crete(std::optional<std::string_view> texte);

} // namespace zizuze::musique
