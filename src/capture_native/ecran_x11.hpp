// The screen stream on X11: monitors from XRandR, XShm grabs of one whole monitor driven by
// XDamage at the session's frame rate, images handed to the session's encoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capture_native/puits.hpp"

namespace zizuze::capture_native {

struct EncodeurH264;

struct Zone {
    std::int32_t x = 0, y = 0;
    std::uint32_t largeur = 0, hauteur = 0;
    bool fenetre = false; // the page shares one window: on Wayland the portal offers windows
};

// One monitor, in pixels of the X screen (one pixel per point here).
struct EcranCapture {
    std::int32_t x_px = 0, y_px = 0;
    std::uint32_t largeur_px = 0, hauteur_px = 0;
    bool principal = false;
};

struct ReglagesCapture {
    std::optional<std::uint32_t> hauteur_max;
    std::uint32_t ips = 30;
    std::uint32_t debit_kbps = 12000;
};

// Missing, mistyped or negative values count as absent; the others are clamped.
ReglagesCapture lire_reglages(const nlohmann::json& reglages);

// Encoded size: the height capped at hauteur_max, width in proportion, both even and >= 2.
std::pair<std::uint32_t, std::uint32_t> taille_encodee(std::uint32_t largeur, std::uint32_t hauteur,
                                                       std::optional<std::uint32_t> hauteur_max);

// First monitor within 2 pixels of the zone on every coordinate.
std::optional<std::size_t> ecran_de_zone(const std::vector<EcranCapture>& ecrans, const Zone& zone);

// Monitors of the display named by DISPLAY; an error text when it cannot be opened.
std::expected<std::vector<EcranCapture>, std::string> ecrans_x11();

// The monitors a capture can grab: those of ecrans_x11() when the display also has the shared
// memory and damage extensions the capture needs; otherwise the reason.
std::expected<std::vector<EcranCapture>, std::string> ecrans_capturables();

// A monitor as the page sees it: index, "Écran n", x, y, largeur, hauteur, principal.
nlohmann::json ecran_en_json(const EcranCapture& e, std::size_t index);

// What a started capture answers, whichever way it reads the screen: codec, encoded and captured
// sizes, rate, the monitor taken (index `i` of `ecrans`) and every monitor.
std::string config_capture_demarree(const std::vector<EcranCapture>& ecrans, std::size_t i, std::uint32_t largeur,
                                    std::uint32_t hauteur, const ReglagesCapture& g);

struct CaptureEcran; // the platform part of a running session

struct CaptureOuverte {
    std::shared_ptr<CaptureEcran> capture;
    std::string config; // JSON text of the start answer's config
};

std::expected<CaptureOuverte, std::string> ouvrir_capture_ecran(const nlohmann::json& reglages, const Zone& zone,
                                                                PuitsPaquets puits, Horloge::time_point debut);

// Stops the grab and pointer threads, then shuts the encoder down.
void arreter_capture_ecran(CaptureEcran& capture);

// XFixes present on the display (the pointer travels beside the video).
bool curseur_disponible();

// Pointer thread of a session; declared here, built in pointeur_x11.cpp.
struct GeometriePointeur {
    std::int32_t x = 0, y = 0;
    std::uint32_t largeur = 0, hauteur = 0;
};
void fil_pointeur(GeometriePointeur ecran, PuitsPaquets puits, std::shared_ptr<EncodeurH264> encodeur,
                  std::shared_ptr<std::atomic<bool>> arret);

} // namespace zizuze::capture_native
