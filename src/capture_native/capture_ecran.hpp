// A running screen capture, whichever way the screen is read (X11 grabs or a portal's
// PipeWire stream): the box that hands the newest image to the encoding thread, and the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <expected>
#include <string>

#include "capture_native/image_yuv.hpp"
#include "capture_native/puits.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::capture_native {

struct EncodeurH264;

// Between the reading side and the encoding thread: the newest image only, so that the next
// read runs while the previous image is encoded.
struct BoiteImage {
    std::mutex verrou;
    std::condition_variable cv;
    std::shared_ptr<const ImageYuv> image;
    bool fin = false;

    void deposer(std::shared_ptr<const ImageYuv> i)
    {
        {
            std::lock_guard l(verrou);
            image = std::move(i);
        }
        cv.notify_one();
    }

    void fermer()
    {
        {
            std::lock_guard l(verrou);
            fin = true;
        }
        cv.notify_all();
    }
};

// The encoding thread's loop: until the box is closed.
void boucle_encodage(std::shared_ptr<BoiteImage> boite, std::shared_ptr<EncodeurH264> encodeur);

struct CaptureEcran {
    std::shared_ptr<EncodeurH264> encodeur;
    std::shared_ptr<std::atomic<bool>> arret = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<BoiteImage> boite = std::make_shared<BoiteImage>();
    plateforme::Fil fil_encodage;
    plateforme::Fil fil_capture;
    plateforme::Fil fil_pointeur;
    // Wayland: ends the PipeWire stream and the portal session (before the threads are joined).
    std::function<void()> fermer_flux;
};

// A capture with its encoder made and its encoding thread running: the reading side (X11
// grabs or a PipeWire stream) comes next and feeds its box.
std::expected<std::shared_ptr<CaptureEcran>, std::string> capture_avec_encodage(std::uint32_t largeur,
                                                                               std::uint32_t hauteur, std::uint32_t ips,
                                                                               std::uint32_t debit_kbps,
                                                                               PuitsPaquets puits,
                                                                               Horloge::time_point debut);

} // namespace zizuze::capture_native
