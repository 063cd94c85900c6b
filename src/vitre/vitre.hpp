// The drawing overlay: a transparent, click-through glass window over the shared screen that
// shows the relative's strokes, a banner with their name and two buttons, and a watchdog that
// closes both when the main page stops giving signs of life.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "controle/etat.hpp"

namespace zizuze::cadre {
class Application;
}

namespace zizuze::vitre {

// Banner rectangle on the chosen screen rectangle (pixels) at scale s.
controle::Rect rectangle_bandeau(const controle::Rect& ecran, double echelle);

// True when the overlay is open (already or now); false when the screen is undetermined or a
// window cannot be made.
bool vitre_ouvrir(const cadre::Application& appli, const nlohmann::json& cible, const nlohmann::json& textes);
// "message refusé" for a message that fails the checks; nothing happens while closed.
std::expected<void, std::string> vitre_dessiner(const cadre::Application& appli, const nlohmann::json& message);
// Whether the overlay is open; refreshes the sign of life when it is.
bool vitre_vivant(const cadre::Application& appli);
// Closes both windows and forgets everything; also run when the main page starts loading.
void vitre_tout_fermer(const cadre::Application& appli);
// "efface" or "arret" from the banner; "action inconnue" otherwise.
std::expected<void, std::string> vitre_bandeau_action(const cadre::Application& appli, const std::string& action);

} // namespace zizuze::vitre
