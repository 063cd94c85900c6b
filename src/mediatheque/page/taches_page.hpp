// The main page's side of the phones' AI subtitle tasks: it takes the next task, fetches each
// 120-second chunk of its audio as 16 kHz mono WAV, reports the speech it recognised in it,
// and reports a task it cannot complete. Writing the subtitle is mediatheque::sous_titres'.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// Seconds past its chunk's end a segment may run; at most this many entries of a report are read.
inline constexpr double SEGMENT_FIN_MAX_S = 150;
inline constexpr std::size_t SEGMENTS_PAR_RAPPORT_MAX = 2000;
// One chunk cut may run this long.
inline constexpr std::uint64_t MORCEAU_LIMITE_S = 180;

// The running task again (its "fait" as reported so far), else the waiting task of smallest
// duration, now running ("fait": 0); null when none. {"id", "langue", "total", "fait",
// "morceauS", "dureeS"}.
nlohmann::json tache_page_suivante(ContexteMediatheque& contexte);

// ffmpeg's arguments for chunk n of the audio stream `audio` of the video.
std::vector<std::string> tache_morceau_arguments(const std::filesystem::path& video, std::uint64_t audio,
                                                 std::uint64_t n);

// The WAV bytes of chunk n of a running task. Runs ffmpeg without the library lock.
std::expected<std::string, std::string> tache_page_morceau(ContexteMediatheque& contexte, std::string_view id,
                                                           std::uint64_t n);

// Records the segments of chunk n (times relative to the chunk); {"fait", "total"}. A refused
// report changes nothing.
std::expected<nlohmann::json, std::string> tache_page_segments(ContexteMediatheque& contexte, std::string_view id,
                                                               std::uint64_t n, const nlohmann::json& segments);

// The task with that id, whatever its state, fails with the message; an unknown id is ignored.
void tache_page_echec(ContexteMediatheque& contexte, std::string_view id, std::string_view message);

} // namespace zizuze::mediatheque
