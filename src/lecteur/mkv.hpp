// Cue times of a Matroska file, read straight from the file without ffmpeg: the EBML
// header, the Segment's top level, its SeekHeads, Info, Tracks and Cues. Clusters are never
// read and every read is bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::lecteur {

inline constexpr std::uint32_t MKV_EBML = 0x1A45DFA3;
inline constexpr std::uint32_t MKV_SEGMENT = 0x18538067;
inline constexpr std::uint32_t MKV_SEEKHEAD = 0x114D9B74;
inline constexpr std::uint32_t MKV_SEEK = 0x4DBB;
inline constexpr std::uint32_t MKV_SEEKID = 0x53AB;
inline constexpr std::uint32_t MKV_SEEKPOSITION = 0x53AC;
inline constexpr std::uint32_t MKV_INFO = 0x1549A966;
inline constexpr std::uint32_t MKV_TIMECODESCALE = 0x2AD7B1;
inline constexpr std::uint32_t MKV_DURATION = 0x4489;
inline constexpr std::uint32_t MKV_CODECID = 0x86;
inline constexpr std::uint32_t MKV_CODECPRIVATE = 0x63A2;
inline constexpr std::uint32_t MKV_AUDIO = 0xE1;
inline constexpr std::uint32_t MKV_CHANNELS = 0x9F;
inline constexpr std::uint32_t MKV_TRACKS = 0x1654AE6B;
inline constexpr std::uint32_t MKV_TRACKENTRY = 0xAE;
inline constexpr std::uint32_t MKV_TRACKNUMBER = 0xD7;
inline constexpr std::uint32_t MKV_TRACKTYPE = 0x83;
inline constexpr std::uint32_t MKV_CUES = 0x1C53BB6B;
inline constexpr std::uint32_t MKV_CUEPOINT = 0xBB;
inline constexpr std::uint32_t MKV_CUETIME = 0xB3;
inline constexpr std::uint32_t MKV_CUETRACKPOSITIONS = 0xB7;
inline constexpr std::uint32_t MKV_CUETRACK = 0xF7;
inline constexpr std::uint32_t MKV_CLUSTER = 0x1F43B675;

inline constexpr std::uint64_t MKV_PLAFOND_PETIT = 4194304;  // SeekHead, Info, Tracks
inline constexpr std::uint64_t MKV_PLAFOND_CUES = 67108864;
inline constexpr std::size_t MKV_ENFANTS_MAX = 2000001;

struct EnteteMkv {
    std::uint32_t id = 0;
    std::optional<std::uint64_t> taille; // none: unknown size
    std::size_t longueur = 0;            // of the ID and the size
};

struct ElementMkv {
    std::uint32_t id = 0;
    std::string_view corps;
};

// Up to n bytes at an offset (fewer at the end of the data); none on a read error.
using LectureMkv = std::function<std::optional<std::string>(std::uint64_t position, std::size_t n)>;

// A track as the Tracks element lists it.
struct PisteMkv {
    std::uint64_t type = 0; // 1 video, 2 audio
    std::string codec;      // CodecID, e.g. "V_MPEG4/ISO/AVC", "A_AAC"
    std::optional<std::uint64_t> canaux;
    // H.264: the profile its CodecPrivate (an AVC configuration record) names.
    std::optional<std::uint8_t> profil_avc;
};

// What the reader finds before the first Cluster: the video track's cue times in seconds
// (none when there are none), the duration in seconds, the tracks in their order.
struct ResumeMkv {
    std::optional<std::vector<double>> cues;
    std::optional<double> duree;
    std::vector<PisteMkv> pistes;
};

// None when the file cannot be read or is not Matroska.
std::optional<ResumeMkv> mkv_resume(const std::filesystem::path& chemin);
std::optional<ResumeMkv> mkv_resume_de(const LectureMkv& lire, std::uint64_t taille);

// Cue times of the video track in seconds, in the order of the Cues element; none for any
// failure (unreadable, not Matroska, no Cues, a bound passed, no cue time).
std::optional<std::vector<double>> mkv_instants_cles(const std::filesystem::path& chemin);

// The same from any reader of `taille` bytes (tests and fuzzing read from memory).
std::optional<std::vector<double>> mkv_instants_cles_de(const LectureMkv& lire, std::uint64_t taille);

namespace detail {
// A variable-length integer: its value and length; `garder_marque` for element IDs.
std::optional<std::pair<std::uint64_t, std::size_t>> mkv_vint(std::string_view octets, bool garder_marque);
std::optional<EnteteMkv> mkv_entete(std::string_view octets);
std::vector<ElementMkv> mkv_lire_element(std::string_view tampon);
std::uint64_t mkv_valeur(std::string_view corps);
} // namespace detail

} // namespace zizuze::lecteur
