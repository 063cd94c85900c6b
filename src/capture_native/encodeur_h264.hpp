// One capture session's H.264 encoder (libx264, zero latency): images in, video packets
// into the session's sink; the last image is encoded again while the screen is still.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "capture_native/image_yuv.hpp"
#include "capture_native/puits.hpp"

namespace zizuze::capture_native {

struct EncodeurH264;

std::expected<std::shared_ptr<EncodeurH264>, std::string> creer_encodeur(std::uint32_t largeur,
                                                                         std::uint32_t hauteur, std::uint32_t ips,
                                                                         std::uint32_t debit_kbps, PuitsPaquets puits,
                                                                         Horloge::time_point debut);

// garder: the image comes from the screen and becomes the one repeated while idle.
void soumettre_image(EncodeurH264& e, std::shared_ptr<const ImageYuv> image, bool garder);

// Every pointer tick: the kept image again after 200 ms without a submission, ten times at most.
void repeter_image_si_inactif(EncodeurH264& e);

// Runs once; later submissions return at once.
void capture_arreter_encodeur(EncodeurH264& e);

// Current average bit rate, kbit/s (for tests and the state answer).
std::uint32_t debit_courant(EncodeurH264& e);

} // namespace zizuze::capture_native
