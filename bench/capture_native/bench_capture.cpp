// Our screen capture of a whole display for a given time (--duree, --ips, --hauteur-max): frames
// per second and CPU time per frame. With --mobile it only moves a window across the screen, for
// both tools. On a Wayland session the capture goes through the portal and PipeWire.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>

#include <X11/Xlib.h>

#include <nlohmann/json.hpp>

#include "capture_native/ecran_portail.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/puits.hpp"

using namespace zizuze::capture_native;
using namespace std::chrono_literals;

namespace {

double cpu_secondes()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

int fenetre_mobile(double secondes)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 100, 640, 480, 0, 0, 0x3366CC);
    XMapWindow(d, w);
    auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondes);
    for (int i = 0; std::chrono::steady_clock::now() < fin; ++i) {
        XMoveWindow(d, w, (i * 7) % 1280, 100 + (i * 3) % 500);
        XSync(d, False);
        std::this_thread::sleep_for(10ms);
    }
    XCloseDisplay(d);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    double secondes = 10.0;
    int ips = 30, hauteur_max = 0;
    bool mobile = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mobile") == 0) {
            mobile = true;
            secondes = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--duree") == 0) {
            secondes = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--ips") == 0) {
            ips = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--hauteur-max") == 0) {
            hauteur_max = std::atoi(argv[i + 1]);
        }
    }
    if (mobile)
        return fenetre_mobile(secondes);
    const bool wayland = session_wayland();
    auto ecrans = ecrans_du_poste();
    if (!ecrans || ecrans->empty()) {
        std::fprintf(stderr, "pas d'écran : %s\n", ecrans ? "liste vide" : ecrans.error().c_str());
        return 1;
    }
    const auto& e = ecrans->front();
    Zone zone{e.x_px, e.y_px, e.largeur_px, e.hauteur_px};
    PuitsPaquets puits{std::make_shared<FilePaquets>(), std::make_shared<OrdresEncodeur>()};
    auto debut = Horloge::now();
    auto c0 = cpu_secondes();
    nlohmann::json reglages{{"ips", ips}};
    if (hauteur_max > 0)
        reglages["hauteurMax"] = hauteur_max;
    // A stream that ends by itself during the run ends the run with its cause.
    auto capture = wayland ? ouvrir_capture_portail(reglages, zone, puits, debut,
                                                    [](std::string cause) {
                                                        std::fprintf(stderr, "capture finie : %s\n", cause.c_str());
                                                        std::_Exit(1);
                                                    })
                           : ouvrir_capture_ecran(reglages, zone, puits, debut);
    if (!capture) {
        std::fprintf(stderr, "%s\n", capture.error().c_str());
        return 1;
    }
    std::atomic<bool> arret{false};
    std::size_t images = 0;
    auto fin = debut + std::chrono::duration<double>(secondes);
    while (Horloge::now() < fin) {
        auto o = lire_paquets(*puits.file, arret, debut, 200);
        for (std::size_t i = 0; i + 5 <= o.size();) {
            std::uint32_t n = 0;
            std::memcpy(&n, &o[i + 1], 4);
            if (o[i] == PAQUET_VIDEO)
                ++images;
            i += 5 + n;
        }
    }
    double duree = std::chrono::duration<double>(Horloge::now() - debut).count();
    arreter_capture_ecran(*capture->capture);
    double cpu = cpu_secondes() - c0;
    std::printf("zizuze%s %zu images %.1f img/s %.2f ms CPU/image\n", wayland ? " Wayland (portail)" : "", images,
                double(images) / duree,
                images ? cpu * 1000 / double(images) : 0.0);
    return 0;
}
