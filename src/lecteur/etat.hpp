// The video player: playback entries and, once made, the on-the-fly conversions.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::lecteur {

struct EntreeLecture;  // a playback entry (may hold a running ffmpeg walk)
struct Conversions;    // the table of on-the-fly conversions

struct Lecteur {
    plateforme::Verrou<std::map<std::string, std::shared_ptr<EntreeLecture>>> lectures;
    std::shared_ptr<Conversions> conversions; // none until the player makes it
};

} // namespace zizuze::lecteur
