// The screen stream on Wayland: the ScreenCast portal picks and starts the monitors, PipeWire
// carries their images, which go to the same conversion and encoder as the X11 grabs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capture_native/ecran_x11.hpp"
#include "capture_native/image_yuv.hpp"

namespace zizuze::capture_native {

// The screens of a Wayland session: those of the remote control's portal session while it
// runs, else the compositor's outputs (no portal session is opened to list them).
std::expected<std::vector<EcranCapture>, std::string> ecrans_wayland();

// The screens of this session: Wayland's, or XRandR's on X11.
std::expected<std::vector<EcranCapture>, std::string> ecrans_du_poste();

// The screens a capture could take: Wayland's, or on X11 those the grabs can read.
std::expected<std::vector<EcranCapture>, std::string> ecrans_capturables_du_poste();

// `a_la_fin`: the stream or the portal session ended by itself (PipeWire or the portal gone,
// the user closing the session); called once, on one of their threads, with the cause.
std::expected<CaptureOuverte, std::string> ouvrir_capture_portail(const nlohmann::json& reglages, const Zone& zone,
                                                                  PuitsPaquets puits, Horloge::time_point debut,
                                                                  std::function<void(std::string)> a_la_fin);

// Reads one PipeWire node of a portal's remote (`fd`, taken over) and hands each image, scaled
// to the output size, to `livrer`; the images are 32-bit BGRx/BGRA in shared memory or
// mappable DMA-BUF. Stopped (and the remote closed) when the result is released.
struct LectureNoeud {
    std::uint32_t largeur_sortie = 0, hauteur_sortie = 0, ips = 30;
    std::function<void(std::shared_ptr<const ImageYuv>)> livrer;
    std::function<void(std::string)> a_la_fin; // the stream ended by itself (once)
    // The cursor as the stream's metadata: its position and image packets go to this sink, in
    // pixels of the captured screen.
    std::optional<PuitsPaquets> curseur;
    std::uint32_t largeur_ecran = 0, hauteur_ecran = 0;
};
struct LecteurPipewire;
std::expected<std::shared_ptr<LecteurPipewire>, std::string> lire_noeud_pipewire(int fd, std::uint32_t noeud,
                                                                                 LectureNoeud lecture);

// PipeWire answers, and the portal's back end is connected to it (the wlroots one must be
// restarted once PipeWire was): checked before the user is asked to consent.
std::expected<void, std::string> pipewire_pour_le_portail();

// Why a portal stream gave no picture within `delai` of its start, as the user can act on it.
std::string cause_sans_image(std::chrono::seconds delai);

// Images handed out so far (the bench and the tests read it).
std::uint64_t images_lues(const LecteurPipewire& l);

} // namespace zizuze::capture_native
