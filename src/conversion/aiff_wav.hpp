// AIFF and uncompressed AIFF-C re-packed as a WAV image in memory: the same PCM samples in
// little-endian order, no resampling. Compressed AIFF-C is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::conversion {

inline constexpr std::uint64_t TAILLE_MAX_AIFF = 2147483648ULL; // 2 GiB, allowed

struct WavDeAiff {
    std::vector<std::uint8_t> octets;
    std::uint64_t duree_ms = 0; // whole frames × 1000 ÷ rate
};

// The file (extension "aif" or "aiff", as the caller found it in lower case) as WAV.
std::expected<WavDeAiff, std::string> aiff_en_wav(const std::filesystem::path& chemin, std::string_view extension);

// The same from the file's bytes.
std::expected<WavDeAiff, std::string> aiff_octets_en_wav(std::span<const std::uint8_t> aiff);

} // namespace zizuze::conversion
