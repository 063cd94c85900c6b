// The ffmpeg command line of one run of an on-the-fly conversion: copy mode (cut list: the
// picture is copied and cut at the listed times) or encode mode (6-second HLS segments with
// forced key frames), and the rate arguments of each H.264 encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::lecteur {

enum class ModeImage { Sdr, VersSdr, Hdr10 };

inline constexpr unsigned SECONDES_MORCEAU = 6;
inline constexpr std::uint64_t MORCEAUX_PAR_PASSE = 1201;
inline constexpr std::string_view DEMUXEURS_LECTEUR = "mov,matroska,avi,mpegts,mpegtsraw,asf,flv,ogg,mpeg,mpegvideo,rm,mxf";

struct SousTitresIncrustes {
    std::filesystem::path chemin;
    std::optional<std::uint64_t> si; // stream index inside that file
};

// What one conversion converts (filled by its caller).
struct SourceConversion {
    std::filesystem::path chemin;
    double duree_s = 0;
    std::shared_ptr<const std::vector<double>> coupures; // copy mode when present
    std::optional<std::string> piste_audio;              // codec of the chosen track; none: no audio
    std::uint32_t canaux = 2;
    std::optional<SousTitresIncrustes> sous_titres;
    std::optional<std::uint64_t> incruste_image;
    ModeImage mode_image = ModeImage::Sdr;
    std::optional<std::string> transfert;
    bool audio_compatible = false;
    bool audio_aac = false;
    bool audio_seul = false;
};

std::vector<std::string> flux_args_ffmpeg(const SourceConversion& source, unsigned audio, std::string_view encodeur,
                                          std::uint64_t n, const std::filesystem::path& dossier);

void flux_args_audio(const SourceConversion& source, std::vector<std::string>& arguments);

// Rate and profile arguments after "-c:v <encoder>".
std::vector<std::string> args_qualite_h264(std::string_view encodeur);

// What an encoder needs before "-i" (a VAAPI device), and at the end of its picture chain
// (frames handed to the device).
std::vector<std::string> args_avant_entree(std::string_view encodeur);
std::string_view fin_chaine_image(std::string_view encodeur);

// A path for ffmpeg's subtitles filter, escaped for the option and then for the graph.
std::string echapper_chemin_filtre(std::string_view chemin);

// Seconds with exactly three decimals.
std::string trois_decimales(double secondes);

} // namespace zizuze::lecteur
