// The documents bound to video windows, by window id (the label without "video-").
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::video {

struct FichiersVideo {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> fenetres;
};

} // namespace zizuze::video
