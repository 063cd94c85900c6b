// Remote access to the PC's folders: settings and journal, loaded on first use.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <memory>

#include "plateforme/verrou.hpp"

namespace zizuze::mon_pc {

struct ReglagesMonPc; // "mon-pc.json"

struct EtatMonPc {
    plateforme::Verrou<std::shared_ptr<ReglagesMonPc>> reglages; // none: not loaded yet
};

} // namespace zizuze::mon_pc
