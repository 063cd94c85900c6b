// Whether the ASS and SSA tracks of a video move, fade, rotate, clip, draw or colour their
// lines syllable by syllable: a plain text conversion would lose that.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque::analyse {

inline constexpr std::size_t ASS_PISTES_MAX = 16;
inline constexpr std::uint64_t ASS_VIDEO_MAX = 17179869184ull; // 16 GiB
inline constexpr std::uint64_t ASS_PISTE_MAX = 33554432;       // 32 MiB

// One override block's text, already lower-cased.
bool bloc_a_effets(std::string_view bloc);

// Some "Dialogue:" line of the script uses an effect in one of its override blocks.
bool script_ass_a_effets(std::string_view script);

// (stream index, uses effects) for each of the first 16 indexes whose copy could be read.
// The tracks are copied by one ffmpeg run into a private scratch folder, removed afterwards.
std::expected<std::vector<std::pair<std::uint64_t, bool>>, std::string>
effets_ass_chercher(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                    std::span<const std::uint64_t> index);

} // namespace zizuze::mediatheque::analyse
