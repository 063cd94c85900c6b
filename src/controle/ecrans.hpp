// The screens of this machine (XRandR monitors, one pixel per point on X11), the screen a
// page's shared surface or a native capture region stands for, and window placement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "controle/etat.hpp"

namespace zizuze::cadre {
class Fenetre;
}

namespace zizuze::controle {

// Thumbnails are 16 × 9 RGB pixels, row by row: 432 bytes, as the page sends its own.
inline constexpr std::uint32_t VIGNETTE_LARGEUR = 16;
inline constexpr std::uint32_t VIGNETTE_HAUTEUR = 9;
inline constexpr std::size_t VIGNETTE_OCTETS = VIGNETTE_LARGEUR * VIGNETTE_HAUTEUR * 3;

struct CibleEcran {
    std::string surface;   // first 120 characters
    std::string etiquette; // first 120 characters
    std::uint32_t largeur = 0, hauteur = 0;
    std::vector<std::uint8_t> vignette; // VIGNETTE_OCTETS bytes, or empty
};

struct Ecran {
    Rect rect;
    double echelle = 1;
};

struct ListeEcrans {
    std::vector<Ecran> ecrans;
    std::vector<std::string> noms; // beside the list, for the log
};

struct EcranChoisi {
    Rect rect;
    double echelle = 1;
};

CibleEcran lire_cible(const nlohmann::json& cible);

// The monitors in XRandR's order; both lists empty when the display cannot be read.
ListeEcrans lister_ecrans();

// Page surfaces. `liste` and `bornes` (a display id's bounds in points) are the machine's.
std::optional<EcranChoisi> choisir_ecran_partage(const CibleEcran& cible, const ListeEcrans& liste,
                                                 const std::function<std::optional<Rect>(std::uint32_t)>& bornes);
std::optional<EcranChoisi> ecran_du_partage(const CibleEcran& cible);

// Native capture regions ("natif"): the region itself, with the scale of the screen holding it.
std::optional<EcranChoisi> choisir_ecran_capture(const nlohmann::json& cible, const std::vector<Ecran>& ecrans);
std::optional<EcranChoisi> ecran_de_la_capture(const nlohmann::json& cible);

// Position, size, then position again, in pixels; errors ignored.
void placer_fenetre(const cadre::Fenetre& fenetre, const Rect& r);

} // namespace zizuze::controle
