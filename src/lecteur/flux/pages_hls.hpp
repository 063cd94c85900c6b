// HLS in the video windows: the web engine plays no playlist by itself, so their documents
// start with hls.js (embedded with the local pages) and our shim that hands it every <video>
// whose source is a playlist.
#pragma once

#include <string>
#include <vector>

#include "cadre/plugin.hpp"

namespace zizuze::lecteur {

inline constexpr const char* PAGE_HLS = "/npm/hls.js/dist/hls.light.min.js";
inline constexpr const char* PAGE_CALE_HLS = "/lecteur/hls_video.js";

// hls.js then the shim, as one start script; empty when either is missing from the program.
const std::string& script_hls();

class PluginHls final : public cadre::Plugin {
public:
    std::string nom() const override { return "lecteur-hls"; }
    // Only the "video-" windows get it: other pages never play the player's playlists.
    std::vector<std::string> scripts_fenetre(const std::string& label) const override;
};

} // namespace zizuze::lecteur
