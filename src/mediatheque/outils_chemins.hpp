// Where the ffmpeg tools are: the copy installed in the data folder, else a folder named by
// the environment, else the system's.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

namespace zizuze::mediatheque {

// <data>/outils/ffmpeg-lgpl-8.1 when it holds both "ffmpeg" and "ffprobe"; else the folder
// of ZIZUZE_FFMPEG_DOSSIER when it holds both; else the bare names when both run with
// "-version" and exit 0; else nothing.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
outils_chemins(const std::optional<std::filesystem::path>& dossier);

} // namespace zizuze::mediatheque
