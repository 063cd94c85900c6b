// The pointer thread of a capture session: cursor image when it changes, position when it
// moves and at least twice a second, and the encoder's idle repeats.
#include <algorithm>
#include <optional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "capture_native/curseur.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/encodeur_h264.hpp"
#include "capture_native/erreurs_x11.hpp"

namespace zizuze::capture_native {

CurseurLu curseur_depuis_argb(std::span<const unsigned long> pixels, std::uint32_t largeur, std::uint32_t hauteur,
                              std::uint32_t point_x, std::uint32_t point_y)
{
    CurseurLu c;
    c.largeur = std::clamp<std::uint32_t>(largeur, 1, 256);
    c.hauteur = std::clamp<std::uint32_t>(hauteur, 1, 256);
    c.point_x = std::min(point_x, c.largeur - 1);
    c.point_y = std::min(point_y, c.hauteur - 1);
    c.rgba.assign(std::size_t(c.largeur) * c.hauteur * 4, 0);
    for (std::uint32_t y = 0; y < std::min(c.hauteur, hauteur); ++y)
        for (std::uint32_t x = 0; x < std::min(c.largeur, largeur); ++x) {
            std::size_t i = std::size_t(y) * largeur + x;
            if (i >= pixels.size())
                continue;
            auto p = static_cast<std::uint32_t>(pixels[i]);
            std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a >= 1 && a <= 254) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            auto* d = &c.rgba[(std::size_t(y) * c.largeur + x) * 4];
            d[0] = static_cast<std::uint8_t>(r);
            d[1] = static_cast<std::uint8_t>(g);
            d[2] = static_cast<std::uint8_t>(b);
            d[3] = static_cast<std::uint8_t>(a);
        }
    return c;
}

namespace {

std::optional<CurseurLu> lire_curseur(Display* d, bool xfixes)
{
    if (!xfixes)
        return std::nullopt;
    XFixesCursorImage* img = XFixesGetCursorImage(d);
    if (!img)
        return std::nullopt;
    std::optional<CurseurLu> c;
    if (img->width > 0 && img->height > 0 && img->pixels)
        c = curseur_depuis_argb(std::span<const unsigned long>(img->pixels, std::size_t(img->width) * img->height),
                                img->width, img->height, img->xhot, img->yhot);
    XFree(img);
    return c;
}

} // namespace

void fil_pointeur(GeometriePointeur ecran, PuitsPaquets puits, std::shared_ptr<EncodeurH264> encodeur,
                  std::shared_ptr<std::atomic<bool>> arret)
{
    using namespace std::chrono_literals;
    Display* d = XOpenDisplay(nullptr); // its own connection: Xlib calls stay on one thread
    std::optional<ConnexionProtegee> garde;
    if (d)
        garde.emplace(d);
    int ev = 0, err = 0;
    bool xfixes = d && XFixesQueryExtension(d, &ev, &err);
    std::optional<CurseurLu> dernier_curseur;
    std::int32_t decalage_x = 0, decalage_y = 0;
    struct Position {
        std::int32_t x, y;
        bool dedans;
        bool operator==(const Position&) const = default;
    };
    std::optional<Position> derniere_position;
    auto dernier_envoi = Horloge::now();
    auto derniere_verification = Horloge::now() - 1s;
    while (!arret->load()) {
        auto maintenant = Horloge::now();
        if (d && maintenant - derniere_verification >= 100ms) {
            derniere_verification = maintenant;
            auto c = lire_curseur(d, xfixes);
            if (c && (!dernier_curseur || *c != *dernier_curseur)) {
                pousser_paquet(puits, paquet_curseur(static_cast<std::uint16_t>(c->largeur),
                                                     static_cast<std::uint16_t>(c->hauteur),
                                                     static_cast<std::uint16_t>(c->point_x),
                                                     static_cast<std::uint16_t>(c->point_y), c->rgba));
                decalage_x = static_cast<std::int32_t>(c->point_x);
                decalage_y = static_cast<std::int32_t>(c->point_y);
                dernier_curseur = std::move(c);
            }
        }
        Window racine = 0, enfant = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int masque = 0;
        if (d && XQueryPointer(d, DefaultRootWindow(d), &racine, &enfant, &rx, &ry, &wx, &wy, &masque)) {
            Position p{rx - ecran.x - decalage_x, ry - ecran.y - decalage_y,
                       rx >= ecran.x && rx < ecran.x + std::int64_t(ecran.largeur) && ry >= ecran.y &&
                           ry < ecran.y + std::int64_t(ecran.hauteur)};
            maintenant = Horloge::now();
            if (!derniere_position || p != *derniere_position || maintenant - dernier_envoi >= 500ms) {
                pousser_paquet(puits, paquet_position(p.x, p.y, p.dedans));
                derniere_position = p;
                dernier_envoi = maintenant;
            }
        }
        repeter_image_si_inactif(*encodeur);
        std::this_thread::sleep_for(8ms);
    }
    if (d)
        XCloseDisplay(d);
    garde.reset();
}

} // namespace zizuze::capture_native
