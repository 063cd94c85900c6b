// An audio track as the probe reads it; the media library records it as is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zizuze::outils_media {

struct PisteAudio {
    std::uint64_t rang = 0;
    std::optional<std::string> langue;
    std::optional<std::string> titre;
    std::optional<std::uint32_t> canaux;
    bool defaut = false;
    bool audiodescription = false;
    std::optional<std::string> codec;
    std::optional<std::string> profil;

    bool operator==(const PisteAudio&) const = default;
};

} // namespace zizuze::outils_media
