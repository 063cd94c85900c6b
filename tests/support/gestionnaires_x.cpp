#include "support/gestionnaires_x.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zizuze::test {

using namespace std::chrono_literals;

namespace {

// A window can go between the moment it is listed and the moment it is read (a window manager
// ending leaves its check window's id on the root): while this lives, such an X error is
// ignored instead of ending the process.
class ErreursXIgnorees {
public:
    ErreursXIgnorees() : avant_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~ErreursXIgnorees() { XSetErrorHandler(avant_); }
    ErreursXIgnorees(const ErreursXIgnorees&) = delete;
    ErreursXIgnorees& operator=(const ErreursXIgnorees&) = delete;

private:
    XErrorHandler avant_;
};

void parcourir(Display* d, Window racine, Window w, Window sommet, std::vector<FenetreVue>& r)
{
    XWindowAttributes a{};
    if (w != racine) {
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
            return;
        FenetreVue f;
        f.id = w;
        f.sommet = sommet;
        Window enfant = 0;
        XTranslateCoordinates(d, w, racine, 0, 0, &f.x, &f.y, &enfant);
        f.l = a.width;
        f.h = a.height;
        char* nom = nullptr;
        if (XFetchName(d, w, &nom) && nom) {
            f.nom = nom;
            XFree(nom);
        }
        r.push_back(f);
    }
    Window r_, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r_, &parent, &enfants, &n))
        return;
    for (unsigned i = 0; i < n; ++i)
        parcourir(d, racine, enfants[i], w == racine ? enfants[i] : sommet, r);
    if (enfants)
        XFree(enfants);
}

} // namespace

bool gestionnaire_pret(const std::string& nom)
{
    ErreursXIgnorees garde;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool ok = false;
    Atom verif = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom nom_wm = XInternAtom(d, "_NET_WM_NAME", True);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", True);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (verif != None && nom_wm != None &&
        XGetWindowProperty(d, DefaultRootWindow(d), verif, 0, 1, False, XA_WINDOW, &type, &format, &n, &reste,
                           &data) == Success &&
        n == 1) {
        Window w = *reinterpret_cast<Window*>(data);
        XFree(data);
        data = nullptr;
        if (XGetWindowProperty(d, w, nom_wm, 0, 64, False, utf8, &type, &format, &n, &reste, &data) == Success &&
            data) {
            std::string v(reinterpret_cast<char*>(data), n);
            std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
            ok = v.find(nom) != std::string::npos;
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return ok;
}

Gestionnaire::Gestionnaire(std::string n) : nom(std::move(n))
{
    if (!nom.empty())
        wm.emplace(std::vector<std::string>{"/usr/bin/env", "HOME=" + dossier.chemin().string(), "NO_AT_BRIDGE=1", nom,
                                            "--sm-disable"},
                   dossier.chemin() / (nom + ".log"));
}

Gestionnaire::~Gestionnaire()
{
    if (!wm)
        return;
    wm.reset();
    // The next one must not read this one's check window.
    attendre([] { return !gestionnaire_pret("openbox") && !gestionnaire_pret("metacity"); }, 10s);
}

bool Gestionnaire::pret(std::chrono::milliseconds delai) const
{
    return nom.empty() || attendre([&] { return gestionnaire_pret(nom); }, delai);
}

std::vector<FenetreVue> fenetres_vues()
{
    ErreursXIgnorees garde;
    std::vector<FenetreVue> r;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return r;
    parcourir(d, DefaultRootWindow(d), DefaultRootWindow(d), 0, r);
    XCloseDisplay(d);
    return r;
}

std::optional<FenetreVue> fenetre_de_taille(int l, int h, const std::string& nom)
{
    for (const auto& f : fenetres_vues())
        if (f.l == l && f.h == h && (nom.empty() || f.nom == nom))
            return f;
    return std::nullopt;
}

std::optional<FenetreVue> fenetre_nommee(const std::string& nom)
{
    for (const auto& f : fenetres_vues())
        if (f.nom == nom)
            return f;
    return std::nullopt;
}

bool au_dessus(unsigned long a, unsigned long b)
{
    ErreursXIgnorees garde;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Window r_, parent = 0, *enfants = nullptr;
    unsigned n = 0;
    int ia = -1, ib = -1;
    if (XQueryTree(d, DefaultRootWindow(d), &r_, &parent, &enfants, &n))
        for (unsigned i = 0; i < n; ++i) {
            if (enfants[i] == a)
                ia = int(i);
            if (enfants[i] == b)
                ib = int(i);
        }
    if (enfants)
        XFree(enfants);
    XCloseDisplay(d);
    return ia >= 0 && ib >= 0 && ia > ib;
}

std::optional<std::size_t> position_empilement_si(const std::function<bool(const std::string&)>& choisir)
{
    ErreursXIgnorees garde;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    std::optional<std::size_t> r;
    Atom pile = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", True);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (pile != None && XGetWindowProperty(d, DefaultRootWindow(d), pile, 0, 1024, False, XA_WINDOW, &type, &format,
                                           &n, &reste, &data) == Success && data) {
        auto* fenetres = reinterpret_cast<Window*>(data);
        for (unsigned long i = 0; i < n; ++i) {
            char* nom = nullptr;
            std::string texte;
            if (XFetchName(d, fenetres[i], &nom) && nom) {
                texte = nom;
                XFree(nom);
            }
            if (choisir(texte))
                r = i;
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return r;
}

std::optional<std::size_t> position_empilement(const std::string& nom)
{
    return position_empilement_si([&](const std::string& t) { return t == nom; });
}

std::string titre_actif()
{
    ErreursXIgnorees garde;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    std::string r;
    Atom actif = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (actif != None && XGetWindowProperty(d, DefaultRootWindow(d), actif, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                            &reste, &data) == Success && data && n == 1) {
        char* nom = nullptr;
        if (XFetchName(d, *reinterpret_cast<Window*>(data), &nom) && nom) {
            r = nom;
            XFree(nom);
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return r;
}

void cliquer(int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(30ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

void taper(const std::vector<std::string>& touches)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    for (const auto& t : touches) {
        KeyCode c = XKeysymToKeycode(d, XStringToKeysym(t.c_str()));
        if (c == 0)
            continue;
        XTestFakeKeyEvent(d, c, True, CurrentTime);
        XTestFakeKeyEvent(d, c, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(100ms);
    }
    XCloseDisplay(d);
}

bool ctrl_s(unsigned long fenetre)
{
    ErreursXIgnorees garde;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XRaiseWindow(d, fenetre);
    XSetInputFocus(d, fenetre, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), s = XKeysymToKeycode(d, XK_s);
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, s, True, CurrentTime);
    XTestFakeKeyEvent(d, s, False, CurrentTime);
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

std::optional<Couleur> couleur_ecran(int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    std::optional<Couleur> r;
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
        XColor c{};
        c.pixel = XGetPixel(image, 0, 0);
        XQueryColor(d, a.colormap, &c);
        r = Couleur{c.red >> 8, c.green >> 8, c.blue >> 8};
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return r;
}

void peindre_racine(const Couleur& c)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XColor x{};
    x.red = static_cast<unsigned short>(c.r * 257);
    x.green = static_cast<unsigned short>(c.g * 257);
    x.blue = static_cast<unsigned short>(c.b * 257);
    if (XAllocColor(d, a.colormap, &x)) {
        XSetWindowBackground(d, DefaultRootWindow(d), x.pixel);
        XClearWindow(d, DefaultRootWindow(d));
    }
    XSync(d, False);
    XCloseDisplay(d);
}

bool proche(const Couleur& a, const Couleur& b, int ecart)
{
    return std::abs(a.r - b.r) <= ecart && std::abs(a.g - b.g) <= ecart && std::abs(a.b - b.b) <= ecart;
}

std::string texte(const std::optional<Couleur>& c)
{
    if (!c)
        return "(illisible)";
    return "(" + std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b) + ")";
}

} // namespace zizuze::test
