// The music window ("musique") and its mini player ("musique-mini"): opening them, the
// thread bodies that open them for commands and the tray, and their tie.
#pragma once

#include <expected>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::musique {

inline constexpr const char* LABEL_MUSIQUE = "musique";
inline constexpr const char* LABEL_MINI = "musique-mini";
inline constexpr double MUSIQUE_LARGEUR_MAX = 1180, MUSIQUE_HAUTEUR_MAX = 760;
inline constexpr double MINI_LARGEUR = 360, MINI_HAUTEUR = 92, MINI_MARGE = 16;

std::expected<void, std::string> ouvrir_fenetre_musique(const cadre::Application& appli, const std::string& page);
std::expected<void, std::string> ouvrir_mini_lecteur(const cadre::Application& appli);

// Where the mini player goes on the primary screen (logical units): bottom right, 16 px in.
cadre::Position position_mini_lecteur(const cadre::Ecran& ecran);

// Thread bodies (each runs once and logs its failure).
void fil_fenetre_musique(const cadre::Application& appli);
void fil_mini_lecteur(const cadre::Application& appli);
void fil_mini_lecteur_tray(const cadre::Application& appli);

// Runs a body on a new detached thread; false when none could start (logged).
bool lancer_fil_fenetre(const cadre::Application& appli, void (*corps)(const cadre::Application&));

// The tray's music items that open windows ("musique-ouvrir", "musique-mini"); false for other ids.
bool traiter_menu_musique(const cadre::Application& appli, const std::string& id);

} // namespace zizuze::musique
