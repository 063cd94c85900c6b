// File transfer between pages and the PC: tokens to local files, and windows reporting
// unsaved work. Registered by the program at start-up.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include "plateforme/verrou.hpp"

namespace zizuze::fichiers {

// A file handed to a page, and the window it was handed to: only that window may name it.
struct EntreeJeton {
    std::filesystem::path chemin; // as given, not canonicalised
    std::string proprietaire;     // window label
};

struct Jetons {
    plateforme::Verrou<std::unordered_map<std::string, EntreeJeton>> table; // random token -> file
};

struct TravailEnCours {
    plateforme::Verrou<std::map<std::string, bool>> fenetres; // label -> unsaved work
};

} // namespace zizuze::fichiers
