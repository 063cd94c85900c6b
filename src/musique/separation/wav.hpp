// The four-channel 16-bit WAV (WAVE_FORMAT_EXTENSIBLE, 44.1 kHz, channel mask 0x33) of a
// separated title: accompaniment left and right, voice left and right.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "musique/separation/spectre.hpp"

namespace zizuze::musique::separation {

inline constexpr std::size_t ENTETE_WAV_QUATRE = 68;

// Clamped to [-1, 1], × 32767, rounded half away from zero; not a number gives 0.
std::int16_t echantillon_16(float v);

// Fails only when the samples would not fit the 32-bit sizes of the header.
std::expected<std::vector<std::uint8_t>, std::string> wav_quatre_canaux(const Pistes& pistes);

} // namespace zizuze::musique::separation
