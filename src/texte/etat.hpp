// Text windows: their documents, the new untitled windows and pending save-as choices.
// Registered by the program at start-up in this initial form; the module fills them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::texte {

struct FichiersTexte {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> fenetres;
};

struct NouveauxTexte {
    plateforme::Verrou<std::map<std::string, std::string>> fenetres; // label -> proposed name
};

struct ChoixSous {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> choix; // label -> chosen path
};

} // namespace zizuze::texte
