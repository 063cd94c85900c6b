#include "controle/ecrans.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/fenetre.hpp"
#include "capture_native/ecran_portail.hpp"
#include "capture_native/portail.hpp"
#include "coquille/texte.hpp"

namespace zizuze::controle {

using json = nlohmann::json;

namespace {

std::string texte_cle(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_string())
        return {};
    return std::string(coquille::premiers_caracteres(it->get_ref<const std::string&>(), 120));
}

std::uint32_t taille_cle(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_number())
        return 0;
    double v = it->get<double>();
    if (!(v > 0 && v < 100000))
        return 0;
    return static_cast<std::uint32_t>(v);
}

// A whole number of the object (a fraction, a non-number or beyond i64 gives none).
std::optional<std::int64_t> entier_cle(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end())
        return std::nullopt;
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isfinite(d) && std::floor(d) == d && d >= -9.2e18 && d <= 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

struct Affichage {
    Display* d = nullptr;
    Affichage() : d(XOpenDisplay(nullptr)) {}
    ~Affichage()
    {
        if (d)
            XCloseDisplay(d);
    }
    Affichage(const Affichage&) = delete;
    Affichage& operator=(const Affichage&) = delete;
};

// 1 as "1.0", the way the list has always been logged.
std::string forme_reel(double v)
{
    std::string t = fmt::format("{}", v);
    if (t.find_first_of(".en") == std::string::npos)
        t += ".0";
    return t;
}

std::string forme_option(const std::optional<std::size_t>& i)
{
    return i ? fmt::format("Some({})", *i) : std::string("None");
}

std::string forme_liste(const ListeEcrans& l)
{
    std::string e = "[";
    for (std::size_t i = 0; i < l.ecrans.size(); ++i) {
        const auto& s = l.ecrans[i];
        e += fmt::format("{}({}, ({}, {}), ({}, {}))", i ? ", " : "", forme_reel(s.echelle), s.rect.x, s.rect.y, s.rect.l,
                         s.rect.h);
    }
    e += "] [";
    for (std::size_t i = 0; i < l.noms.size(); ++i)
        e += fmt::format("{}\"{}\"", i ? ", " : "", l.noms[i]);
    return e + "]";
}

bool dans(const Rect& r, std::int64_t x, std::int64_t y)
{
    return x >= r.x && x < std::int64_t(r.x) + r.l && y >= r.y && y < std::int64_t(r.y) + r.h;
}

} // namespace

CibleEcran lire_cible(const json& cible)
{
    CibleEcran c;
    if (!cible.is_object())
        return c;
    c.surface = texte_cle(cible, "surface");
    c.etiquette = texte_cle(cible, "etiquette");
    c.largeur = taille_cle(cible, "largeur");
    c.hauteur = taille_cle(cible, "hauteur");
    auto v = cible.find("vignette");
    if (v != cible.end() && v->is_array() && v->size() == VIGNETTE_OCTETS) {
        c.vignette.reserve(VIGNETTE_OCTETS);
        for (const auto& e : *v) {
            std::uint8_t o = 0;
            if (e.is_number_unsigned() || (e.is_number_integer() && e.get<std::int64_t>() >= 0))
                o = static_cast<std::uint8_t>(std::min<std::uint64_t>(e.get<std::uint64_t>(), 255));
            else if (e.is_number_float()) {
                double d = e.get<double>();
                if (std::isfinite(d) && d >= 0 && std::floor(d) == d)
                    o = static_cast<std::uint8_t>(std::min(d, 255.0));
            }
            c.vignette.push_back(o);
        }
    }
    return c;
}

ListeEcrans lister_ecrans()
{
    ListeEcrans l;
    // On Wayland XWayland's screens are not the desktop's: the compositor (or the remote
    // control's portal session) says where the monitors are, with no portal dialog (no
    // thumbnails: the portal hands out no still images).
    if (capture_native::session_wayland()) {
        if (auto e = capture_native::ecrans_wayland())
            for (const auto& s : *e) {
                l.ecrans.push_back(Ecran{Rect{s.x_px, s.y_px, s.largeur_px, s.hauteur_px}, 1});
                l.noms.emplace_back();
            }
        return l;
    }
    Affichage a;
    if (!a.d)
        return l;
    int base_ev = 0, base_err = 0;
    if (XRRQueryExtension(a.d, &base_ev, &base_err)) {
        int n = 0;
        XRRMonitorInfo* m = XRRGetMonitors(a.d, DefaultRootWindow(a.d), True, &n);
        for (int i = 0; m && i < n; ++i) {
            Ecran e;
            e.rect = Rect{m[i].x, m[i].y, static_cast<std::uint32_t>(std::max(0, m[i].width)),
                          static_cast<std::uint32_t>(std::max(0, m[i].height))};
            char* nom = m[i].name != None ? XGetAtomName(a.d, m[i].name) : nullptr;
            l.noms.emplace_back(nom ? nom : "");
            if (nom)
                XFree(nom);
            l.ecrans.push_back(std::move(e));
        }
        if (m)
            XRRFreeMonitors(m);
    }
    if (l.ecrans.empty()) {
        // No RandR monitor: the whole X screen is the one screen.
        int s = DefaultScreen(a.d);
        l.ecrans.push_back(Ecran{Rect{0, 0, static_cast<std::uint32_t>(DisplayWidth(a.d, s)),
                                      static_cast<std::uint32_t>(DisplayHeight(a.d, s))},
                                 1});
        l.noms.emplace_back();
    }
    return l;
}

std::optional<EcranChoisi> choisir_ecran_partage(const CibleEcran& cible, const ListeEcrans& liste,
                                                 const std::function<std::optional<Rect>(std::uint32_t)>& bornes)
{
    const auto& ecrans = liste.ecrans;
    std::fprintf(stderr, "[vitre] écrans : %s\n", forme_liste(liste).c_str());
    if (cible.surface == "window")
        return std::nullopt;
    if (cible.surface != "monitor" && !cible.surface.empty())
        return std::nullopt;

    std::optional<std::size_t> correspondance;
    if (cible.etiquette.starts_with("screen:")) {
        std::string_view reste = std::string_view(cible.etiquette).substr(7);
        reste = reste.substr(0, reste.find(':'));
        std::string_view chiffres = reste;
        if (!chiffres.empty() && (chiffres[0] == '+' || chiffres[0] == '-'))
            chiffres.remove_prefix(1);
        bool lisible = !chiffres.empty() && chiffres.size() <= 18 &&
                       chiffres.find_first_not_of("0123456789") == std::string_view::npos;
        if (lisible) {
            long long id = std::strtoll(std::string(reste).c_str(), nullptr, 10);
            if (id >= 0 && id <= 4294967295LL)
                if (auto b = bornes(static_cast<std::uint32_t>(id)); b && b->l > 0)
                    for (std::size_t i = 0; i < ecrans.size(); ++i) {
                        double s = ecrans[i].echelle > 0 ? ecrans[i].echelle : 1;
                        if (std::abs(ecrans[i].rect.x / s - b->x) < 2 && std::abs(ecrans[i].rect.y / s - b->y) < 2) {
                            correspondance = i;
                            break;
                        }
                    }
        }
    }

    // No screen is grabbed for a thumbnail: the choice never compares them, and grabbing
    // every screen for a log line is too dear. One absent distance per screen.
    std::string ecarts = "[";
    if (!cible.vignette.empty() && ecrans.size() >= 2)
        for (std::size_t i = 0; i < ecrans.size(); ++i)
            ecarts += i ? ", None" : "None";
    ecarts += "]";
    std::fprintf(stderr, "[vitre] source → écran %s, écarts des vignettes %s\n", forme_option(correspondance).c_str(),
                 ecarts.c_str());

    auto choix = [&](std::size_t i) { return EcranChoisi{ecrans[i].rect, ecrans[i].echelle}; };
    if (ecrans.empty())
        return std::nullopt;
    if (ecrans.size() == 1)
        return choix(0);
    std::optional<double> r;
    if (cible.largeur > 0 && cible.hauteur > 0)
        r = double(cible.largeur) / double(cible.hauteur);
    if (correspondance) {
        const auto& e = ecrans[*correspondance].rect;
        if (!r || e.h == 0 || std::abs(double(e.l) / double(e.h) - *r) < 0.02)
            return choix(*correspondance);
    } else if (!r) {
        return std::nullopt;
    }
    std::vector<std::size_t> memes;
    for (std::size_t i = 0; i < ecrans.size(); ++i)
        if (ecrans[i].rect.l == cible.largeur && ecrans[i].rect.h == cible.hauteur)
            memes.push_back(i);
    if (memes.size() == 1)
        return choix(memes[0]);
    if (memes.size() >= 2)
        return std::nullopt;
    std::vector<std::size_t> rapports;
    for (std::size_t i = 0; i < ecrans.size(); ++i)
        if (ecrans[i].rect.h > 0 && std::abs(double(ecrans[i].rect.l) / double(ecrans[i].rect.h) - *r) < 0.01)
            rapports.push_back(i);
    if (rapports.size() == 1)
        return choix(rapports[0]);
    return std::nullopt;
}

std::optional<EcranChoisi> ecran_du_partage(const CibleEcran& cible)
{
    ListeEcrans liste = lister_ecrans();
    // A display id is the monitor's place in the list here; its bounds are in points.
    auto bornes = [&](std::uint32_t id) -> std::optional<Rect> {
        if (id >= liste.ecrans.size())
            return std::nullopt;
        const auto& e = liste.ecrans[id];
        double s = e.echelle > 0 ? e.echelle : 1;
        return Rect{static_cast<std::int32_t>(e.rect.x / s), static_cast<std::int32_t>(e.rect.y / s),
                    static_cast<std::uint32_t>(e.rect.l / s), static_cast<std::uint32_t>(e.rect.h / s)};
    };
    return choisir_ecran_partage(cible, liste, bornes);
}

std::optional<EcranChoisi> choisir_ecran_capture(const json& cible, const std::vector<Ecran>& ecrans)
{
    if (!cible.is_object())
        return std::nullopt;
    auto x = entier_cle(cible, "x"), y = entier_cle(cible, "y");
    auto l = entier_cle(cible, "largeur"), h = entier_cle(cible, "hauteur");
    if (!x || !y || !l || !h || *l < 1 || *l > 16384 || *h < 1 || *h > 16384)
        return std::nullopt;
    if (*x < std::numeric_limits<std::int32_t>::min() || *x > std::numeric_limits<std::int32_t>::max() ||
        *y < std::numeric_limits<std::int32_t>::min() || *y > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const Ecran* choisi = nullptr;
    for (const auto& e : ecrans)
        if (e.rect.x == *x && e.rect.y == *y) {
            choisi = &e;
            break;
        }
    if (!choisi) {
        // Halves rounded down, negative coordinates included.
        std::int64_t cx = *x + (*l >> 1), cy = *y + (*h >> 1);
        for (const auto& e : ecrans)
            if (dans(e.rect, cx, cy)) {
                choisi = &e;
                break;
            }
    }
    if (!choisi)
        return std::nullopt;
    return EcranChoisi{Rect{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y),
                            static_cast<std::uint32_t>(*l), static_cast<std::uint32_t>(*h)},
                       choisi->echelle};
}

std::optional<EcranChoisi> ecran_de_la_capture(const json& cible)
{
    if (!cible.is_object())
        return std::nullopt;
    auto liste = lister_ecrans();
    return choisir_ecran_capture(cible, liste.ecrans);
}

void placer_fenetre(const cadre::Fenetre& fenetre, const Rect& r)
{
    cadre::Position p{double(r.x), double(r.y)};
    (void)fenetre.appliquer(cadre::op::Deplacer{p});
    (void)fenetre.appliquer(cadre::op::Redimensionner{cadre::Taille{double(r.l), double(r.h)}});
    (void)fenetre.appliquer(cadre::op::Deplacer{p});
}

} // namespace zizuze::controle
