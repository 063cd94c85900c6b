// The status record EtatMaj sent to pages, the reasons why an installation waits, and the
// publication of the status to the main window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "maj/contexte.hpp"

namespace zizuze::cadre {
class Application;
}

namespace zizuze::maj {

// The JSON text of EtatMaj (keys in their fixed order).
std::string maj_etat_actuel(const ContexteMaj& c);
// A ringing younger than 90 s (monotonic clock); a poisoned lock counts as none.
bool sonnerie_recente();
// "appel", "controle", "document" (in this priority) or none, for the running program.
std::optional<std::string> maj_raison_attente(const cadre::Application& appli);
// window.__zizuzeMaj and the "zizuze:maj" event in the main window only; failures ignored.
void maj_publier_etat(const cadre::Application& appli);
// Under the lock, clears the fields that a failure or an answer resets.
void reinitialiser(DonneesMaj& d);

// The wall clock in milliseconds since 1970, as the status records its times.
std::uint64_t maintenant_ms();

} // namespace zizuze::maj
