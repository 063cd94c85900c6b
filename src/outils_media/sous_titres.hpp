// Subtitles as SubRip text: an embedded stream of a video, or an ASS/SSA file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::outils_media {

// With a stream index, that stream (absolute index) of the video; without one, the input
// must be an ASS or SSA file. 300 s at most; invalid UTF-8 is replaced.
std::expected<std::string, std::string> sous_titres_en_srt(const std::filesystem::path& ffmpeg,
                                                           const std::filesystem::path& entree,
                                                           std::optional<std::uint64_t> index);

} // namespace zizuze::outils_media
