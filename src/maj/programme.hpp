// The self-update inside the running program: its context, the set-up hook's step and the
// documents step of an installation asked by the main page.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "maj/contexte.hpp"

namespace zizuze::maj {

// Installs with the given reopening (true: the documents were recorded for the restart).
using Appliquer = std::function<std::expected<void, std::string>(bool reouvrir)>;
// The document windows' step: records the open documents, then calls appliquer(true); with
// none open, appliquer(false).
using PreparationDocuments =
    std::function<std::expected<void, std::string>(const cadre::Application&, const Appliquer&)>;

// Installed by the program at start-up; required (cadre/interfaces.hpp).
void installer_preparation_documents(PreparationDocuments p);
// The blocking work of maj_installer.
std::expected<void, std::string> installer_avec_documents(const cadre::Application& appli);

// Set-up hook step: notes the installed tree, and with a public key tidies the folder "maj"
// and starts the checker thread.
void maj_preparer(const cadre::Application& appli, bool lance_a_l_ouverture);
// The quit path of the program.
void maj_quitter_ou_installer(const cadre::Application& appli);
// End of the run: waits for a running installation, then installs a ready update that no
// quit path installed (the moment Fermeture: no reason to wait, no restart).
void maj_sortie(const cadre::Application& appli);

} // namespace zizuze::maj
