// What ffprobe says of a video (container, video facts and HDR kind, audio and subtitle
// tracks, chapters), and decoded audio stretches for the intro and credits search.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outils_media/piste_audio.hpp"

namespace zizuze::outils_media {

inline constexpr std::size_t SONDE_AUDIO_MAX = 32;
inline constexpr std::size_t SONDE_SOUS_TITRES_MAX = 64;
inline constexpr std::size_t SONDE_CHAPITRES_MAX = 300;

struct PisteIntegree {
    std::string codec; // empty when ffprobe gave none
    std::optional<std::string> langue;
    std::optional<std::string> titre;
    std::uint64_t index = 0;
    bool force = false;
    bool malentendants = false;
    bool defaut = false;
    bool texte = false;

    bool operator==(const PisteIntegree&) const = default;
};

struct ChapitreSonde {
    double debut_s = 0;
    std::optional<std::string> titre;

    bool operator==(const ChapitreSonde&) const = default;
};

struct SondeMedia {
    std::optional<double> duree_s;
    std::optional<std::string> conteneur;
    // Facts of the video stream read; all empty when none was.
    std::optional<std::string> codec_video;
    std::optional<std::string> profil_video;
    std::optional<std::string> hdr; // "dv", "hdr10plus", "hdr10" or "hlg"
    std::optional<std::uint8_t> bits;
    std::optional<std::uint32_t> largeur;
    std::optional<std::uint32_t> hauteur;
    std::vector<PisteAudio> audio;
    std::vector<PisteIntegree> integres;
    std::vector<ChapitreSonde> chapitres; // by start time

    bool operator==(const SondeMedia&) const = default;
};

// ffprobe's JSON (-show_format -show_streams -show_chapters) read; only a text that is not
// JSON fails ("ffprobe illisible : …"). Missing or odd values leave their field empty.
std::expected<SondeMedia, std::string> sonde_depuis_json(std::string_view json);

// Runs ffprobe on the video (60 s at most) and reads its answer.
std::expected<SondeMedia, std::string> sonder_media(const std::filesystem::path& ffprobe,
                                                    const std::filesystem::path& video);

// A track language: none for nothing, blanks, "und" or more than 16 bytes; a known language
// word becomes its two-letter code; anything else is given back lower-cased.
std::optional<std::string> sonde_langue(const std::optional<std::string>& langue);

// Mono signed 16-bit samples at 8000 per second of the first audio track, from `debut_s`
// (0 when not positive) for `duree_s` (180 s at most for the run).
std::expected<std::vector<std::int16_t>, std::string> extrait_audio_pcm(const std::filesystem::path& ffmpeg,
                                                                        const std::filesystem::path& video,
                                                                        double debut_s, double duree_s);

} // namespace zizuze::outils_media
