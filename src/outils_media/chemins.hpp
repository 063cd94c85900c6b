// Where ffmpeg and ffprobe are: the application's installed tools folder, then the folder
// named by ZIZUZE_FFMPEG_DOSSIER, then the search path.
#pragma once

#include <filesystem>
#include <optional>

namespace zizuze::outils_media {

struct CheminsOutils {
    std::filesystem::path ffmpeg;  // a path, or the bare name found on the search path
    std::filesystem::path ffprobe;

    bool operator==(const CheminsOutils&) const = default;
};

inline constexpr const char* DOSSIER_ZONE_OUTILS = "outils";
inline constexpr const char* DOSSIER_OUTILS = "ffmpeg-lgpl-8.1";

// <data>/outils/ffmpeg-lgpl-8.1.
std::filesystem::path dossier_outils(const std::filesystem::path& donnees);

// A folder is a candidate when it holds both tools as regular files and both answer
// "-version"; the installed folder gets its execute bits back when they went missing.
// Without a candidate, the bare names when both answer on the search path; else none.
std::optional<CheminsOutils> outils_chemins(const std::optional<std::filesystem::path>& donnees);

// True when the program, run with "-version" through the tool runner (10 s at most),
// exits with 0.
bool outil_repond(const std::filesystem::path& programme);

// The ffmpeg path for the framework's data folder (what the local network server runs).
std::optional<std::filesystem::path> contexte_chemin_ffmpeg();

namespace detail {
// The installed folder's tools, executable and answering; repairs the execute bits.
bool outils_installes_valides(const std::filesystem::path& dossier);
} // namespace detail

} // namespace zizuze::outils_media
