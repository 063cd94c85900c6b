// Closing and quitting with pages that hold unsaved work: the close request asked of a
// page, the order in which pages are asked when quitting, the quit choice ("fermer" or
// "garder") for open documents, remembered or pending, and the quit itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "documents/etat.hpp"

namespace zizuze::documents {

// The cancellable "zizuze:fermeture-demandee" with { quitter }, then fermeture_confirmee
// when nobody cancelled it.
std::string script_demande_fermeture(bool quitter);

// Asks one window with unsaved work ("main" first, then label order when quitting); true
// when a page was asked.
bool demander_fermeture_documents(const cadre::Application& appli, bool quitter);

// A page confirmed its close (fermeture_confirmee from the window `label`).
void confirmer_fermeture(const cadre::Application& appli, const std::string& label, bool quitter);

void quitter_avec_choix(const cadre::Application& appli, ChoixQuitter choix);
void lancer_choix_en_attente(const cadre::Application& appli);
// Body of the thread that carries a choice out: the messaging window goes, the documents
// stay ("garder") or are asked to close ("fermer").
void executer_choix_quitter(const cadre::Application& appli, ChoixQuitter choix);
void quitter_si_plus_de_document(const cadre::Application& appli, std::optional<std::string_view> ignorer);
void documents_lancer_fil_fermeture(const cadre::Application& appli);
// Ends the application, installing a downloaded update first when one is ready.
void maj_quitter_ou_installer(const cadre::Application& appli);

std::optional<ChoixQuitter> lire_choix_quitter();
void ecrire_choix_quitter(std::optional<ChoixQuitter> choix);
std::string_view texte_choix(ChoixQuitter choix);
std::optional<ChoixQuitter> choix_du_texte(std::string_view texte);

// Every destroyed window: its reported state goes, a pending question is answered "no"
// when the question window goes, and a documents-only application may end.
void fermeture_fenetre_detruite(const cadre::Application& appli, const std::string& label);

// The user's quit (tray menu, application menu): the quit sequence.
void quitter_depuis_menu(const cadre::Application& appli);

// The main window's close button: the main page is asked when it has unsaved work,
// else the window is hidden.
void fermeture_principale_demandee(const cadre::Application& appli);

} // namespace zizuze::documents
