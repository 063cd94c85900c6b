// AIFF and uncompressed AIFF-C read into WAV bytes the music window can play.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::musique {

inline constexpr std::size_t ENTETE_WAV_CONVERTI = 68;
inline constexpr std::uint64_t AIFF_MAX = 2147483648ULL; // 2 GiB

struct WavConverti {
    std::vector<std::uint8_t> octets; // 68-byte header (extensible "fmt "), then "data"
    std::uint64_t duree_ms = 0;
};

// The file's audio as WAV; format is "aif" or "aiff".
std::expected<WavConverti, std::string> lire_pcm_wav_aiff(const std::filesystem::path& chemin, std::string_view format);

// The same from bytes already in memory.
std::expected<WavConverti, std::string> aiff_vers_wav(std::span<const std::uint8_t> aiff);

} // namespace zizuze::musique
