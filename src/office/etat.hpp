// The documents bound to office windows, by window id (the label without "office-").
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::office {

struct FichiersPc {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> fenetres;
};

} // namespace zizuze::office
