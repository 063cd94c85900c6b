// File transfer between pages and the PC: tokens to local files, and windows reporting
// unsaved work. Registered by the program at start-up in this initial form.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::fichiers {

struct Jetons {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> table; // random token -> file
};

struct TravailEnCours {
    plateforme::Verrou<std::map<std::string, bool>> fenetres; // label -> unsaved work
};

} // namespace zizuze::fichiers
