// A running screen capture, whichever way the screen is read (X11 grabs or a portal's
// PipeWire stream): the box that hands the newest image to the encoding thread, and the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "capture_native/image_yuv.hpp"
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

} // namespace zizuze::capture_native
