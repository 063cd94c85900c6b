// The services of a Wayland desktop that a test stands up on its own: the stand-in desktop
// portal (tests/support/wayland/portail_factice.py) on the test's session bus, and a PipeWire
// in the test's runtime folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace zizuze::test {

// The stand-in portal, for the life of a case (ready once it owns the portal's name); its
// calls in a JSON-lines file.
// Ended as any launched program (TERM, then KILL after 5 s); its output in portail.log beside
// its calls.
struct PortailFactice {
    std::filesystem::path appels;
    std::optional<Lancement> processus;
    int pid = -1;

    PortailFactice(const std::filesystem::path& dossier, std::vector<std::string> options);
    PortailFactice(const PortailFactice&) = delete;
    PortailFactice& operator=(const PortailFactice&) = delete;
    std::vector<std::string> lignes() const { return lignes_fichier(appels); }
};

// PipeWire in the runtime folder the process has now (with WirePlumber to link streams).
struct PipewireEssai {
    std::filesystem::path execution;
    std::optional<Lancement> pipewire, liens;

    PipewireEssai(const EnvironnementIsole& env, bool avec_liens);
};

} // namespace zizuze::test
