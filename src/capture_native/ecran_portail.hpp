// The screen stream on Wayland: the ScreenCast portal picks and starts the monitors, PipeWire
// carries their images, which go to the same conversion and encoder as the X11 grabs.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capture_native/ecran_x11.hpp"
#include "capture_native/image_yuv.hpp"

namespace zizuze::capture_native {

// The monitors the portal's streams describe (position and size), the first one principal.
std::expected<std::vector<EcranCapture>, std::string> ecrans_portail();

// The screens of this session: from the portal on Wayland, from XRandR on X11.
std::expected<std::vector<EcranCapture>, std::string> ecrans_du_poste();

std::expected<CaptureOuverte, std::string> ouvrir_capture_portail(const nlohmann::json& reglages, const Zone& zone,
                                                                  PuitsPaquets puits, Horloge::time_point debut);

// Reads one PipeWire node of a portal's remote (`fd`, taken over) and hands each image, scaled
// to the given even size, to `livrer`; the images are 32-bit BGRx/BGRA in shared memory or
// mappable DMA-BUF. Stopped (and the remote closed) when the result is released.
struct LecteurPipewire;
std::expected<std::shared_ptr<LecteurPipewire>, std::string>
lire_noeud_pipewire(int fd, std::uint32_t noeud, std::uint32_t largeur_sortie, std::uint32_t hauteur_sortie,
                    std::uint32_t ips, std::function<void(std::shared_ptr<const ImageYuv>)> livrer);

// Images handed out so far (the bench and the tests read it).
std::uint64_t images_lues(const LecteurPipewire& l);

} // namespace zizuze::capture_native
