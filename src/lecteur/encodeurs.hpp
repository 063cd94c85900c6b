// Which H.264 encoder works with an ffmpeg installation (tested once per installation, in the
// background from the start, the answer cached, none included), whether 10-bit HEVC is possible, and the colours of a
// video's first picture stream (cached per source).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lecteur/arguments.hpp"

namespace zizuze::lecteur {

struct SondeVideo {
    std::optional<std::string> transfert;
    std::optional<std::string> primaires;
    std::optional<std::string> espace;
    bool dolby_vision = false;

    bool operator==(const SondeVideo&) const = default;
};

// The hardware encoders in their order, then, on Linux, VAAPI and the software encoder.
inline constexpr std::string_view ENCODEURS_H264[] = {"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf",
                                                      "h264_vaapi", "libx264"};

// How long a test encode may take, not counting the time it waits for a processor.
inline constexpr std::chrono::milliseconds DELAI_ESSAI{10'000};

// A 0.2 s test encode at background priority: true when ffmpeg exits with 0. Past `delai` it is
// given up once it no longer waits for a processor only (and at six times `delai` in any case).
bool encodeur_essayer(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& avant_entree = {},
                      std::chrono::milliseconds delai = DELAI_ESSAI);

// The first of ENCODEURS_H264 that works with this ffmpeg: probed once per installation (a
// changed binary is probed again), the answer kept, none included; a call during a probe
// waits for it.
std::optional<std::string> encodeur_h264(const std::filesystem::path& ffmpeg);

// The answer of encodeur_h264 once its probe has given it; none while the probe runs or
// before it started. Never waits.
std::optional<std::optional<std::string>> encodeur_h264_connu(const std::filesystem::path& ffmpeg);

// What an encoding starts with while the probe has not answered yet, on a PC where no
// hardware encoder can answer: the software encoder most builds have (a run it cannot make
// waits for the probe's answer instead).
inline constexpr std::string_view ENCODEUR_PROVISOIRE = "libx264";

// A device a hardware encoder works through is present (/dev/dri/renderD*, /dev/nvidia*): the
// probe may then choose another encoder than the software one.
bool encodeur_materiel_possible();

// "hevc_nvenc" when it encodes 10-bit HEVC here (kept like the H.264 answer).
std::optional<std::string> args_hevc10(const std::filesystem::path& ffmpeg);

// Both probes on a thread of their own, once per installation: started when the player or the
// library finds its tools, so that the first conversion does not wait for six test encodes.
void encodeurs_preparer(const std::filesystem::path& ffmpeg);

// Held by a copy-mode request while the user waits for its segment (and by an encoding made
// with the stand-in encoder, which needs no answer either): the background probe
// starts no test encode meanwhile, nor in the 0.3 s after one (it waits 2 s at most each time). Six ffmpeg starts beside
// the copy's own, even at background priority, made that one start a third slower.
class DemarrageCopie {
public:
    DemarrageCopie();
    ~DemarrageCopie();
    DemarrageCopie(const DemarrageCopie&) = delete;
    DemarrageCopie& operator=(const DemarrageCopie&) = delete;
};

// A file as it is now (path, device, inode, size, modification time): what a probe of it is
// kept under. None when it cannot be read.
std::optional<std::string> identite_fichier(const std::filesystem::path& chemin);

// The colours of the file's first picture stream, kept by the file's identity.
std::expected<SondeVideo, std::string> sonder_video(const std::filesystem::path& ffprobe,
                                                    const std::filesystem::path& source);

// The probe's JSON read (what sonder_video caches).
std::expected<SondeVideo, std::string> sonde_video_depuis_json(std::string_view json);

struct ChoixImage {
    ModeImage mode = ModeImage::Sdr;
    SondeVideo sonde;
};

ChoixImage video_hdr(const SondeVideo& sonde, bool hdr_accepte, bool hevc_possible);

} // namespace zizuze::lecteur
