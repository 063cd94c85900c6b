// The pilot's gestures as the main page sends them, and the guard that keeps them away from
// this program's own windows and closing shortcuts.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "controle/etat.hpp"

namespace zizuze::controle {

enum class Touche : std::uint8_t {
    entree, tab, echap, retour, suppr, espace, haut, bas, gauche, droite, debut, fin, page_prec, page_suiv,
    ctrl, alt, maj, windows, fonction
};

struct ToucheNommee {
    Touche touche = Touche::entree;
    std::uint8_t numero = 0; // function keys: 1 to 12
    bool operator==(const ToucheNommee&) const = default;
};

bool est_modificateur(Touche t);

namespace geste {
struct Souris { double x = 0, y = 0; };            // fractions of the zone, in [0, 1]
struct Bouton { std::uint8_t bouton = 0; bool bas = false; }; // 0 gauche, 1 droit, 2 milieu
struct Molette { std::int32_t v = 0, h = 0; };
struct Touche { ToucheNommee touche; bool bas = false; };
struct ToucheCar { char32_t car = 0; bool bas = false; };
struct Texte { std::u32string texte; };
struct Sas {};
} // namespace geste

using EntreePilote = std::variant<geste::Souris, geste::Bouton, geste::Molette, geste::Touche, geste::ToucheCar,
                                  geste::Texte, geste::Sas>;

// "entrée refusée" for anything that does not parse.
std::expected<EntreePilote, std::string> lire_entree(const nlohmann::json& entree);

// Keeps tab and line feed, drops other control characters and U+2028/2029, stops at 2000.
std::u32string decouper_texte_entree(std::string_view texte);

enum class Garde { Complete, Bandeau };
const char* nom_garde(Garde g);

struct GardeEntree {
    std::optional<Monotone::time_point> dernier_relache; // last release of ctrl, alt or windows
    Garde garde = Garde::Complete;
    std::uint8_t boutons_jetes = 0; // gauche 1, droit 2, milieu 4
    std::uint8_t modificateurs = 0; // ctrl 1, alt 2, windows 4
};

// The process-wide guard record (taken after EtatControle, never before it).
struct GardeGlobale {
    std::mutex verrou;
    GardeEntree garde;
};
GardeGlobale& garde_globale();

// What the guard asks of the machine.
struct QuestionsGarde {
    std::function<bool()> pointeur_sur_zone_protegee;
    std::function<bool()> pointeur_sur_fenetre_propre;
    std::function<bool()> application_active; // one of this program's windows has the keyboard
    Monotone::time_point maintenant = Monotone::now();
};

// True when the gesture may reach the desktop.
bool garde_entree(GardeEntree& g, const EntreePilote& e, const QuestionsGarde& q);

// "souris" for buttons and wheels, "clavier" otherwise.
const char* sorte_geste(const EntreePilote& e);

} // namespace zizuze::controle
