// Game windows: one per game, brought forward when asked again, the close handshake with
// the game page (acknowledged, or cut off by a watchdog), full screen and minimising.
#pragma once

#include "cadre/application.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zizuze::jeux {

// "ouverte" or "devant"; "demande refusée" for a bad identifier or request.
std::expected<std::string, std::string> ouvrir_fenetre_jeu(const cadre::Application& appli, const std::string& jeu,
                                                           const std::string& requete, const std::string& titre);

// Close requests of one window: how many in the current series, and whether the page
// acknowledged the latest.
struct DemandeFermeture {
    std::uint32_t nombre = 0;
    bool recue = false;
    std::chrono::steady_clock::time_point debut;
};

// The count of the request just made (a series restarts after 6 s); 3 or more: destroy at once.
std::uint32_t compter_demande_fermeture(const std::string& label, std::chrono::steady_clock::time_point maintenant);
void fermeture_recue(const std::string& label);

// Leaves full screen and minimises from a helper thread when the window was full screen.
std::expected<void, std::string> reduire_jeu(const cadre::Fenetre& fenetre);

// The delay after which an unanswered close request destroys the window (2.5 s).
void jeux_essai_delai_fermeture(std::chrono::milliseconds delai);

} // namespace zizuze::jeux
