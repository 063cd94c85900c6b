// Remote control: the state every part of a session shares (the armed session and its zone,
// the process-wide flags, the banner rectangle the pilot must not reach, the notices).
// Registered by the program at start-up in its empty form: no session, generation 0.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::controle {

using Monotone = std::chrono::steady_clock;

// A screen rectangle in pixels, top-left corner in the global screen space.
struct Rect {
    std::int32_t x = 0, y = 0;
    std::uint32_t l = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// "Rect { x: <x>, y: <y>, l: <l>, h: <h> }"
std::string texte_rect(const Rect& r);

// The armed session; present only while armed.
struct SessionControle {
    std::uint64_t numero = 0; // the generation at the arm
    Rect zone;
    double echelle = 1;                             // pixels per point of the controlled screen
    bool fenetre = false;                           // Wayland: the page shares one window
    std::optional<Monotone::time_point> dernier_signe; // the page's last sign of life
};

struct EtatControle {
    // None: not armed. Whoever changes `generation` holds this lock.
    plateforme::Verrou<std::shared_ptr<SessionControle>> session;
    // Session counter: +1 at a fresh arm (the session's number), +1 at every end.
    std::atomic<std::uint64_t> generation{0};
};

// Process-wide flags (sequentially consistent; set and cleared by swaps).
inline std::atomic<bool> session_armee{false};
inline std::atomic<bool> reprise_locale{false};   // the local user acted during the session
inline std::atomic<bool> reprise_geste{true};     // a local gesture takes control back
inline std::atomic<bool> reprise_signalee{false}; // that gesture was logged for this session

// The Wayland portal's session lost otherwise than by the user's hand (the portal or PipeWire
// gone): why, for the page. Taken once by the session's watcher.
void poser_fin_portail(std::string cause);
std::optional<std::string> prendre_fin_portail();

// When the current session was armed; taken by its end.
void poser_debut_controle(Monotone::time_point t);
std::optional<Monotone::time_point> prendre_debut_controle();

// The banner area the pilot's clicks must not reach, with its screen's scale.
struct ZoneProtegee {
    std::int32_t x = 0, y = 0;
    std::uint32_t largeur = 0, hauteur = 0;
    double echelle = 1;
};
void poser_zone_protegee(const Rect& r, double echelle);
void effacer_zone_protegee();
std::optional<ZoneProtegee> zone_protegee();

// The zone while a session is armed, else none.
inline std::optional<Rect> zone_controlee(EtatControle& etat)
{
    if (!session_armee.load())
        return std::nullopt;
    auto g = etat.session.verrouiller();
    if (g.empoisonne() || !*g)
        return std::nullopt;
    return (*g)->zone;
}

// Whether the armed session's page shares one window (false while none is armed).
inline bool fenetre_controlee(EtatControle& etat)
{
    auto g = etat.session.verrouiller();
    return !g.empoisonne() && *g && (*g)->fenetre;
}

enum class AvisControle { arme, signe, fin };

// Posts one notice to the remote-control notice worker (made on the first post); never waits.
void aviser_controle(AvisControle avis);

} // namespace zizuze::controle
