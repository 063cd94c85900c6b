// brenza-desktop headless on a GNOME desktop of its own (mutter with a virtual monitor,
// PipeWire, the GNOME portal, its dialogs answered through the accessibility tree:
// tests/support/wayland/session_gnome.sh), the page's calls given as a scenario.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/environnement.hpp"

namespace zizuze::test {

// What this machine lacks to run such a desktop, or nothing.
std::optional<std::string> gnome_absent();

struct RunGnome {
    std::optional<int> code;             // the program's status (77: no GNOME desktop here)
    std::filesystem::path reponses;      // the answers to the scenario's calls, a line each
    std::filesystem::path scripts;       // the events dispatched in the pages
    std::string diagnostic;              // the program's log, its remote-control journal, the session's logs
};

// Runs `scenario` (after the user's folder chosen) and waits for the program's end, two minutes at most.
RunGnome lancer_sur_gnome(EnvironnementIsole& env, const std::string& scenario, int largeur, int hauteur);

} // namespace zizuze::test
