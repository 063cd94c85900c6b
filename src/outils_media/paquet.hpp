// The members of the tools package, unpacked from the downloaded ZIP in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::outils_media {

// The names kept, at the archive's root (case-sensitive); every other member is skipped.
inline constexpr std::string_view MEMBRES_PAQUET[] = {
    "ffmpeg",           "ffprobe",           "libavcodec.so.62", "libavdevice.so.62",
    "libavfilter.so.11", "libavformat.so.62", "libavutil.so.60",  "libswresample.so.6",
    "libswscale.so.9",  "LICENSE.txt",       "LISEZMOI.txt",
};
inline constexpr std::size_t MEMBRES_MINIMUM = 9;

// Writes the kept members (stored or deflated, checked against their CRC-32) into `dossier`,
// the two programs with mode 0755. Answers the count written, or "paquet incomplet (N
// fichiers)" below the minimum, or the first failure.
std::expected<std::size_t, std::string> paquet_deballer(std::span<const std::uint8_t> archive,
                                                         const std::filesystem::path& dossier);

} // namespace zizuze::outils_media
