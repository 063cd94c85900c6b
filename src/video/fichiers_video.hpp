// Local videos of the video windows: the extensions and MIME types they accept and the
// check of a file by its first bytes. No window or player state here, so that the player's
// URI scheme can use it too.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace zizuze::video {

inline constexpr std::string_view PREFIXE_VIDEO = "video-";
inline constexpr const char* REFUS_PAS_VIDEO = "réservé aux fenêtres de l'éditeur vidéo";
inline constexpr std::size_t OCTETS_SIGNATURE = 512;

bool est_fenetre_video(std::string_view label);

// The extension lowered to ASCII when it is one of the 23 video extensions.
std::optional<std::string> video_extension_reconnue(const std::filesystem::path& chemin);

// The MIME type of a lowered extension; "application/octet-stream" for any other text.
std::string_view video_type_mime(std::string_view extension);

// Whether the first bytes of a file (at most 512) are those of a video container.
bool signature_video(std::span<const std::uint8_t> debut);

struct VideoVerifiee {
    std::string extension;
    struct stat meta;
};

// Known extension, non-empty regular file, a video signature; no upper size bound.
std::expected<VideoVerifiee, std::string> video_verifier_fichier(const std::filesystem::path& chemin);

} // namespace zizuze::video
