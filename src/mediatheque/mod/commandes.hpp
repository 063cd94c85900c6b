// The page commands of the media library's views, and the callback that tells the main
// page something changed.
#pragma once

#include "cadre/ipc.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <expected>
#include <string>

namespace zizuze::cadre {
class Application;
}

namespace zizuze::mediatheque {

// Emits the event (letters, digits, "-", "/", ":", "_" only) with no payload to the window
// "main"; a refused name or a failed emission is logged.
void page_prevenir(const cadre::Application& appli, const std::string& evenement);
// Calls the context's callback, when one is set.
void pages_prevenir(ContexteMediatheque& contexte, const std::string& evenement);

// ---- IPC commands (window "main" only) ----
void mediatheque_a_verifier(cadre::Appel& appel);
void mediatheque_corriger(cadre::Appel& appel);
void mediatheque_corriger_reperes(cadre::Appel& appel);
void mediatheque_etat(cadre::Appel& appel);
void mediatheque_installer_outils(cadre::Appel& appel);
void mediatheque_reperes(cadre::Appel& appel);
void mediatheque_rescanner(cadre::Appel& appel);
void mediatheque_sagas(cadre::Appel& appel);

} // namespace zizuze::mediatheque
