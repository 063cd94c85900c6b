// Offline mode: the site address to come back to, and what the main window shows.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::hors_ligne {

struct HorsLigne {
    plateforme::Verrou<std::optional<std::string>> adresse_site; // nothing recorded yet
    std::atomic<std::uint64_t> navigations{0}; // in-site navigations of the main window
    std::atomic<bool> ecran_local{false};      // the local offline screen is shown
    std::atomic<bool> site_vu{false};          // a site page was seen in the main window
};

} // namespace zizuze::hors_ligne
