// The one opener of the site's page windows other than the main window (document windows,
// archive, game, music windows...): address on the site or the embedded offline editor,
// size from the primary display, dark background, and the navigation and new-window rules.
// Also the slideshow windows of office windows, as far as they are known by label.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::documents {

struct FenetreEditeur {
    cadre::Fenetre fenetre;
    bool creee = false; // false: an open window with the label was brought forward
};

// page: path and query on the site ("/office?d=..."), or the query alone ("?f=...") with
// hors_ligne. Callers install their window event handler only when `creee`.
std::expected<FenetreEditeur, std::string> ouvrir_fenetre_editeur(const cadre::Application& appli,
                                                                  const std::string& label, const std::string& page,
                                                                  std::string_view nom, bool hors_ligne, bool cachee);

// Inner size from the primary display's work area (logical units); 1200 × 860 unknown.
cadre::Taille taille_editeur(const std::optional<cadre::Taille>& zone_travail);

// true lets the editor window load the address.
bool editeur_navigation(const cadre::Application& appli, const std::string& hote, bool hors_ligne,
                        const std::string& adresse);

// A page's request for a new window: a blank window asked by an office page becomes its
// slideshow ("diaporama-<label>-<n>", full screen on another display when there is one);
// otherwise none, site pages going to the main window and the rest outside.
std::optional<cadre::OptionsFenetre> editeur_nouvelle_fenetre(const cadre::Application& appli,
                                                              const std::string& label, const std::string& hote,
                                                              const std::string& adresse);

// The display for a slideshow: the first whose position differs from the opener's
// current one (the first of all without one); none on a single display.
std::optional<cadre::Ecran> ecran_du_diaporama(const std::vector<cadre::Ecran>& ecrans,
                                               const std::optional<cadre::Ecran>& courant);

// Label prefix of the slideshow windows of a window: "diaporama-" + label + "-".
std::string prefixe_diaporamas(std::string_view label);
void detruire_diaporamas(const cadre::Application& appli, std::string_view label);

inline constexpr std::uint32_t FOND_EDITEUR = 0x0B0B12;

} // namespace zizuze::documents
