// Folders of cached WAV files (conversions, separations) kept under a size cap.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zizuze::musique {

inline constexpr std::uint64_t CACHE_WAV_MAX = 2147483648ULL; // 2 GiB

// Removes the oldest ".wav" files while their total exceeds the cap.
void alleger_cache_wav(const std::filesystem::path& dossier, std::uint64_t plafond = CACHE_WAV_MAX);

} // namespace zizuze::musique
