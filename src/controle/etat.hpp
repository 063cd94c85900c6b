// Remote control: no session at start.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <memory>

#include "plateforme/verrou.hpp"

namespace zizuze::controle {

struct SessionControle; // a remote-control session

struct EtatControle {
    plateforme::Verrou<std::shared_ptr<SessionControle>> session; // none: no session
};

} // namespace zizuze::controle
