// Wayland sessions: the desktop portals (ScreenCast, RemoteDesktop) on the session bus. The
// portal's own chooser is the user's consent; its restore token is kept so that the user is
// asked again only when the portal wants to.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::capture_native {

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland: screens and input go through the portals,
// even when our own windows run through XWayland.
bool session_wayland();

// One stream the portal started: its PipeWire node, where it lies on the desktop (logical
// pixels; 0, 0 when the portal does not say) and its size.
struct FluxPortail {
    std::uint32_t noeud = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t largeur = 0, hauteur = 0;
    bool fenetre = false;        // the portal's source is a window, not a monitor
    bool curseur_separe = false; // the cursor travels as the stream's metadata
};

struct SessionPortail; // the bus connection and the portal session; closed when released

struct OuverturePortail {
    std::shared_ptr<SessionPortail> session;
    std::vector<FluxPortail> flux;
};

// Why a session could not be opened: `indisponible` when this desktop has no portal for it
// (the interface is missing, or no back end can create its sessions), as opposed to a refusal.
struct EchecPortail {
    std::string texte; // what the page gets
    bool indisponible = false;
};

// What a session asks of the portal.
struct DemandePortail {
    bool telecommande = false; // a RemoteDesktop session (pointer, keyboard) carrying the cast
    bool fenetre = false;      // one window rather than monitors, where the portal offers windows
    bool curseur_dans_image = false; // the cursor drawn in the picture even where metadata is offered
    bool creation_seule = false;     // a session created and closed at once (nothing asked)
};

// Monitors (several when the portal allows it), or one window; the cursor as the stream's
// metadata where the portal offers it, else drawn in the picture.
std::expected<OuverturePortail, EchecPortail> ouvrir_session_portail(DemandePortail demande);

// The portal answers on the bus and offers the interface (ScreenCast, or RemoteDesktop with
// `telecommande`).
bool portail_disponible(bool telecommande);

// Whether this desktop really has remote control: the RemoteDesktop portal makes a session
// here (one is created and closed at once: no dialog), else why not.
std::expected<void, std::string> prise_en_main_du_bureau();

// The ScreenCast portal can send the cursor beside the picture (as the stream's metadata).
bool curseur_a_part_disponible();

// The remote control's own portal session (pointer, keyboard and its streams): the capture of
// the controlled screen reads its streams, so that the user is asked once. Empty between
// sessions.
void poser_session_prise_en_main(std::optional<OuverturePortail> o);
std::optional<OuverturePortail> session_prise_en_main();

// A descriptor of our own on the PipeWire remote that carries the session's streams.
std::expected<int, std::string> distant_pipewire(SessionPortail& s);

// Ends the portal session (idempotent); the streams stop with it.
void fermer_session_portail(SessionPortail& s);

// False once the portal or the user ended the session.
bool session_portail_ouverte(const SessionPortail& s);

// Called once, on the portal's own thread, when the portal or the user ends the session
// (`portail_parti` false), or the portal leaves the bus (true); not when we close it
// ourselves. Replaces any earlier watcher.
void a_la_fermeture_portail(SessionPortail& s, std::function<void(bool portail_parti)> quoi);

// The process of the wlroots portal back end on the session bus, when it runs: it connects
// to PipeWire once, when it starts, and never again.
std::optional<std::uint32_t> processus_arriere_wlr();

// Input through a RemoteDesktop session. Positions are in the stream's pixels.
struct EntreePortail {
    enum class Sorte { position, bouton, molette, molette_crans, touche, symbole } sorte = Sorte::position;
    std::uint32_t flux = 0;   // node of the stream the position refers to
    double x = 0, y = 0;      // position; molette: dx, dy
    std::int32_t code = 0;    // bouton: evdev code; touche: evdev keycode; symbole: keysym;
                              // molette_crans: axis 0 (vertical) or 1
    std::int32_t valeur = 0;  // bouton/touche: 1 pressed, 0 released; molette_crans: steps
};
std::expected<void, std::string> envoyer_entree_portail(SessionPortail& s, const EntreePortail& e);

} // namespace zizuze::capture_native
