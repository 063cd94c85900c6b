// Offline detection: the start-up check, the watch of the main window's failed loads, and
// the switch of the main window to the local offline screen and back to the site.
#pragma once

#include <string>

#include "cadre/application.hpp"

namespace zizuze::hors_ligne {

inline constexpr const char* LABEL_PRINCIPALE = "main";

// The offline home page at the application's own origin.
std::string adresse_ecran_local();

// The address the main window goes back to (replaces the previous one; a poisoned lock
// drops it).
void hors_ligne_poser_etat(const cadre::Application& appli, const std::string& adresse);

// Starts the thread "hors-ligne-demarrage": a 6 s probe, then the local screen when the site
// did not answer and no site page showed its title.
void lancer_hors_ligne_demarrage(const cadre::Application& appli);

// Watches the main window's failed loads (called on the main thread right after the window
// is built); says on the error stream whether the watch is in place.
void brancher_suivi_echecs(const cadre::Application& appli, const cadre::Fenetre& principale);

// A failed load of the main window: a failure of the site's own address starts the thread
// "hors-ligne-echec", which switches to the local screen when a 3 s probe fails and the
// user did not move on meanwhile.
void hors_ligne_echec_navigation(const cadre::Application& appli, const cadre::EchecChargement& echec);

// True when the failed address is one of the site's: http(s), same host, same port.
bool adresse_du_site(const std::string& echec, const std::string& base);

void hors_ligne_montrer_ecran_local(const cadre::Application& appli);
// Back to the last failed address, else to the site's base address; nothing when the
// local screen is not shown.
void hors_ligne_revenir_au_site(const cadre::Application& appli);

} // namespace zizuze::hors_ligne
