// What the player reads of the video windows: the local file a window is bound to and the
// check of a file as a video. The video windows install it at start-up, so that the player
// knows nothing of them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zizuze::cadre {
class Application;
}

namespace zizuze::lecteur {

// A local video as its check saw it.
struct VideoVerifiee {
    std::string type_mime;
    std::uint64_t taille = 0;
};

// Both members required (cadre/interfaces.hpp).
struct VideosDesFenetres {
    // The file bound to a key of the video windows' table; none when unbound, an error when
    // the table cannot be read.
    std::function<std::expected<std::optional<std::filesystem::path>, std::string>(const cadre::Application&,
                                                                                  const std::string& cle)>
        fichier;
    // Known extension, non-empty regular file, a video signature; else why not.
    std::function<std::expected<VideoVerifiee, std::string>(const std::filesystem::path&)> verifier;
};

// Set once at start-up, before the first window.
void installer_videos_des_fenetres(VideosDesFenetres videos);
const VideosDesFenetres& videos_des_fenetres();

} // namespace zizuze::lecteur
