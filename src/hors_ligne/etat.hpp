// Offline mode: the recent documents' lock, the site address to come back to, the last
// reachability probe, and what the main window shows. Registered once by the program.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "plateforme/fil.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::hors_ligne {

// When a probe ended (monotonic clock) and whether the site answered.
using Sonde = std::pair<std::chrono::steady_clock::time_point, bool>;

// A thread of the module and whether its body has returned.
struct FilHorsLigne {
    plateforme::Fil fil;
    std::shared_ptr<std::atomic<bool>> fini;
};

struct HorsLigne {
    plateforme::Verrou<bool> verrou_recents; // held around each change of the recents file
    // The site page whose load failure led to the local screen (an absolute address).
    plateforme::Verrou<std::optional<std::string>> dernier_echec;
    plateforme::Verrou<std::optional<Sonde>> derniere_sonde;
    std::atomic<std::uint64_t> navigations{0}; // in-site navigations of the main window
    std::atomic<bool> ecran_local{false};      // the local offline screen is shown
    std::atomic<bool> site_vu{false};          // a site page was seen in the main window
    // The probes and the checks started on threads, joined by the quit (none outlives main).
    plateforme::Verrou<std::vector<FilHorsLigne>> fils;
    std::atomic<bool> fin{false}; // the quit has begun: no new wait, no switch of screen
};

} // namespace zizuze::hors_ligne
