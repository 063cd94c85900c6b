// The documents bound to image windows, by window id (the label without "image-").
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::image {

struct FichiersImage {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> fenetres;
};

} // namespace zizuze::image
