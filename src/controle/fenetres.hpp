// The frame and banner windows over the controlled zone, and the thread that watches them,
// the page's heartbeat and the local take-back.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "controle/etat.hpp"

namespace zizuze::cadre {
class Application;
class Fenetre;
}

namespace zizuze::controle {

inline constexpr const char* LABEL_CADRE = "controle-cadre";
inline constexpr const char* LABEL_BANDEAU = "cadre-bandeau";

// A 640 × 56 point strip centred at the top of the zone, 10 points below its edge.
Rect banniere(const Rect& zone, double echelle);

// Keeps the banner's actual outer rectangle too when the window manager moved or grew it.
void ajuster_zone_protegee(const cadre::Fenetre& bandeau, const Rect& r, double echelle);

// Builds, places and shows both windows; the framework's error text when one fails.
std::expected<void, std::string> creer_fenetres_controle(const cadre::Application& appli, const Rect& zone,
                                                         double echelle, const nlohmann::json& textes);

void detruire_fenetres_controle(const cadre::Application& appli);

// Evaluates a script in the main window when it exists; failures ignored.
void dire_a_la_principale(const cadre::Application& appli, const std::string& script);

// The watching thread of session `numero` (50 ms ticks).
void surveiller_cadre(cadre::Application appli, std::uint64_t numero);

} // namespace zizuze::controle
