// Chapters of long recordings and audiobooks: ID3v2 CHAP frames and MP4 Nero lists
// ("chpl"), read by small parsers of our own with every size checked.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

inline constexpr std::size_t CHAPITRES_MAX = 1000;
inline constexpr std::uint64_t ID3V2_MAX = 8388608;  // 8 MiB of tag
inline constexpr std::uint64_t MOOV_MAX = 16777216;  // 16 MiB of "moov"

struct TrameId3 {
    std::array<char, 4> id{};
    std::span<const std::uint8_t> donnees;
};

// Frames of an ID3v2 frame area (sizes synchsafe from version 4 on).
std::vector<TrameId3> id3v2_trames(std::span<const std::uint8_t> zone, std::uint8_t version);

// One chapter per usable CHAP frame, in frame order, at most 1000.
std::vector<ChapitreMusique> id3v2_chapitres(const std::vector<TrameId3>& trames, std::uint8_t version);

// The chapters of an MP3 file's leading ID3v2.3/2.4 tag.
std::vector<ChapitreMusique> chapitres_id3v2_fichier(const std::filesystem::path& chemin);

// The bytes of the file's top-level "moov" box (16 MiB at most).
std::optional<std::vector<std::uint8_t>> mp4_lire_moov(const std::filesystem::path& chemin);

// The Nero chapter list found in a "moov" box.
std::vector<ChapitreMusique> mp4_chapitres_chpl(std::span<const std::uint8_t> moov);

} // namespace zizuze::musique
