// Calendar accounts: the vault lock and the slot of the sign-in waiting for the browser.
// Registered by the program at start-up; the commands of src/agenda use it.
#pragma once

#include <atomic>
#include <memory>
#include <variant>

#include "plateforme/verrou.hpp"

namespace zizuze::agenda {

// Set once to end a sign-in; never cleared.
using DrapeauAnnulation = std::shared_ptr<std::atomic<bool>>;

struct EtatAgenda {
    // Guards no data: every change of the vault holds it from the read to the write.
    plateforme::Verrou<std::monostate> coffre;
    // The cancel flag of the latest sign-in; empty when none waits.
    plateforme::Verrou<DrapeauAnnulation> connexion;
};

} // namespace zizuze::agenda
