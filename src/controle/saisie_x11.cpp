#include "controle/saisie_x11.hpp"

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <fmt/format.h>

#include "capture_native/erreurs_x11.hpp"
#include "coquille/dossiers_appli.hpp"

namespace zizuze::controle {

namespace {

// Pilot modifiers held through injection.
enum : std::uint8_t { MOD_CTRL = 1, MOD_ALT = 2, MOD_MAJ = 4, MOD_WINDOWS = 8 };

struct EtatSaisie {
    Display* d = nullptr;
    std::unique_ptr<capture_native::ConnexionProtegee> garde_erreurs;
    bool ouverture_tentee = false;
    std::optional<std::pair<double, double>> position; // last injected pointer position, pixels
    std::uint8_t boutons_enfonces = 0;                  // gauche 1, droit 2, milieu 4
    std::uint8_t drapeaux = 0;
    std::optional<DispositionClavier> disposition;
    // Keys without symbols, lent to characters the layout cannot type.
    std::vector<KeyCode> libres;
    bool libres_lus = false;
    std::size_t prochain_libre = 0;
    std::vector<std::pair<KeyCode, KeySym>> pretees;
};

std::mutex verrou;
// Kept to the very end of the process: threads may still inject while statics go away.
EtatSaisie& etat = *new EtatSaisie;

// Under `verrou`. The connection is ours alone; events it gets (keymap changes) are read
// before each use so that keysym lookups follow the current layout.
Display* affichage()
{
    if (!etat.d && !etat.ouverture_tentee) {
        etat.ouverture_tentee = true;
        etat.d = XOpenDisplay(nullptr);
        if (etat.d)
            etat.garde_erreurs = std::make_unique<capture_native::ConnexionProtegee>(etat.d);
    }
    if (etat.d)
        while (XPending(etat.d)) {
            XEvent ev;
            XNextEvent(etat.d, &ev);
            if (ev.type == MappingNotify)
                XRefreshKeyboardMapping(&ev.xmapping);
        }
    return etat.d;
}

KeySym symbole(const ToucheNommee& t)
{
    switch (t.touche) {
    case Touche::entree: return XK_Return;
    case Touche::tab: return XK_Tab;
    case Touche::echap: return XK_Escape;
    case Touche::retour: return XK_BackSpace;
    case Touche::suppr: return XK_Delete;
    case Touche::espace: return XK_space;
    case Touche::haut: return XK_Up;
    case Touche::bas: return XK_Down;
    case Touche::gauche: return XK_Left;
    case Touche::droite: return XK_Right;
    case Touche::debut: return XK_Home;
    case Touche::fin: return XK_End;
    case Touche::page_prec: return XK_Prior;
    case Touche::page_suiv: return XK_Next;
    // On this desktop the pilot's ctrl is Control and the Windows key is Super.
    case Touche::ctrl: return XK_Control_L;
    case Touche::alt: return XK_Alt_L;
    case Touche::maj: return XK_Shift_L;
    case Touche::windows: return XK_Super_L;
    case Touche::fonction: return XK_F1 + std::clamp<int>(t.numero, 1, 12) - 1;
    }
    return NoSymbol;
}

std::uint8_t drapeau(Touche t)
{
    switch (t) {
    case Touche::ctrl: return MOD_CTRL;
    case Touche::alt: return MOD_ALT;
    case Touche::maj: return MOD_MAJ;
    case Touche::windows: return MOD_WINDOWS;
    default: return 0;
    }
}

// Keys the server knows by name but that type nothing: they can be lent to a character.
void lire_libres(Display* d)
{
    etat.libres.clear();
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    int par = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &par);
    XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (xkb && XkbGetNames(d, XkbKeyNamesMask, xkb) != Success) {
        XkbFreeKeyboard(xkb, 0, True);
        xkb = nullptr;
    }
    for (int k = max; syms && k >= min && etat.libres.size() < 16; --k) {
        bool vide = true;
        for (int i = 0; i < par; ++i)
            vide = vide && syms[(k - min) * par + i] == NoSymbol;
        bool nommee = xkb && xkb->names && xkb->names->keys && xkb->names->keys[k].name[0] != 0;
        if (vide && nommee)
            etat.libres.push_back(static_cast<KeyCode>(k));
    }
    if (syms)
        XFree(syms);
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    etat.libres_lus = true;
}

// The key that already types this symbol: its own at the first level, or one lent before.
KeyCode touche_existante(Display* d, KeySym ks)
{
    KeyCode k = XKeysymToKeycode(d, ks);
    if (k && XkbKeycodeToKeysym(d, k, 0, 0) == ks)
        return k;
    for (auto& [kc, s] : etat.pretees)
        if (s == ks)
            return kc;
    return 0;
}

// The next free key, in turn, so that a key lent lately keeps its symbol a while for the
// programs that read their events late.
KeyCode prochaine_libre(Display* d)
{
    if (!etat.libres_lus)
        lire_libres(d);
    if (etat.libres.empty())
        return 0;
    return etat.libres[etat.prochain_libre++ % etat.libres.size()];
}

void preter(Display* d, KeyCode kc, KeySym ks)
{
    KeySym deux[2] = {ks, ks};
    XChangeKeyboardMapping(d, kc, 2, deux, 1);
    std::erase_if(etat.pretees, [&](const auto& p) { return p.first == kc; });
    etat.pretees.emplace_back(kc, ks);
}

// Programs look a key up when they read its event: a key's new symbol must reach them
// before the key is pressed, and stay until they have read it.
void laisser_lire(Display* d)
{
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

KeySym symbole_caractere(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000 | c;
}

void touche(Display* d, KeyCode k, bool bas)
{
    if (k)
        XTestFakeKeyEvent(d, k, bas ? True : False, CurrentTime);
}

// A named key; one the layout lacks is lent a free key first.
KeyCode touche_nommee(Display* d, KeySym ks)
{
    if (KeyCode k = touche_existante(d, ks))
        return k;
    KeyCode k = prochaine_libre(d);
    if (k) {
        preter(d, k, ks);
        laisser_lire(d);
    }
    return k;
}

std::optional<ToucheDisposition> chercher(char32_t c)
{
    if (!etat.disposition) {
        verrou.unlock(); // the layout is read without holding the injection state
        auto lue = lire_disposition_clavier();
        verrou.lock();
        if (lue && !etat.disposition)
            etat.disposition = std::move(lue);
    }
    if (!etat.disposition)
        return std::nullopt;
    if (auto it = etat.disposition->find(c); it != etat.disposition->end())
        return it->second;
    return std::nullopt;
}

void presser(Display* d, KeyCode k, bool maj, bool bas)
{
    KeyCode shift = maj ? XKeysymToKeycode(d, XK_Shift_L) : 0;
    if (bas && maj)
        touche(d, shift, true);
    touche(d, k, bas);
    if (bas && maj)
        touche(d, shift, false);
}

// Types a text: tab and line feed as their keys, characters of the layout on their own keys,
// the others on lent keys. The text goes in stretches within which no lent key is lent again.
void taper_texte(const std::u32string& texte)
{
    struct Pas {
        KeyCode k;
        bool maj;
    };
    std::vector<Pas> troncon;
    std::vector<KeyCode> pretees_ici;
    bool nouvelles = false;
    auto vider = [&](Display* d, bool avant_reprise) {
        if (nouvelles)
            laisser_lire(d);
        for (const auto& p : troncon) {
            presser(d, p.k, p.maj, true);
            presser(d, p.k, p.maj, false);
        }
        if (avant_reprise)
            laisser_lire(d);
        troncon.clear();
        pretees_ici.clear();
        nouvelles = false;
    };
    for (char32_t c : texte) {
        if (c == U'\t' || c == U'\n') {
            Display* d = affichage();
            if (!d)
                return;
            troncon.push_back({touche_nommee(d, c == U'\t' ? XK_Tab : XK_Return), false});
            continue;
        }
        auto t = chercher(c);
        Display* d = affichage();
        if (!d)
            return;
        if (t) {
            troncon.push_back({static_cast<KeyCode>(t->code), t->maj && !(etat.drapeaux & MOD_MAJ)});
            continue;
        }
        KeySym ks = symbole_caractere(c);
        KeyCode k = touche_existante(d, ks);
        if (!k) {
            k = prochaine_libre(d);
            if (!k)
                continue;
            if (std::find(pretees_ici.begin(), pretees_ici.end(), k) != pretees_ici.end())
                vider(d, true);
            preter(d, k, ks);
            nouvelles = true;
        }
        pretees_ici.push_back(k);
        troncon.push_back({k, false});
    }
    if (Display* d = affichage())
        vider(d, false);
}

// One character, pressed or released; characters the layout lacks are typed on a press.
void caractere(char32_t c, bool bas)
{
    auto t = chercher(c);
    Display* d = affichage();
    if (!d)
        return;
    if (t)
        presser(d, static_cast<KeyCode>(t->code), t->maj && !(etat.drapeaux & MOD_MAJ), bas);
    else if (bas)
        taper_texte(std::u32string(1, c));
}

unsigned bouton_x(std::uint8_t b) { return b == 0 ? 1 : b == 1 ? 3 : 2; }

std::optional<pid_t> pid_fenetre(Display* d, Window w)
{
    Atom a = XInternAtom(d, "_NET_WM_PID", True);
    if (a == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, a, 0, 1, False, XA_CARDINAL, &type, &format, &n, &reste, &data) != Success)
        return std::nullopt;
    std::optional<pid_t> r;
    if (data && n == 1 && format == 32)
        r = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return r;
}

bool a_propriete(Display* d, Window w, Atom a)
{
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, a, 0, 0, False, AnyPropertyType, &type, &format, &n, &reste, &data) != Success)
        return false;
    if (data)
        XFree(data);
    return type != None;
}

// The client window of a top-level window (the one with WM_STATE, the frame of a window
// manager holds it); the window itself when none is found.
Window client_de(Display* d, Window w, int profondeur = 0)
{
    Atom etat_wm = XInternAtom(d, "WM_STATE", True);
    if (etat_wm == None || a_propriete(d, w, etat_wm) || profondeur > 3)
        return w;
    Window r = 0, p = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &p, &enfants, &n))
        return w;
    Window trouve = 0;
    for (unsigned i = 0; i < n && !trouve; ++i) {
        Window c = client_de(d, enfants[i], profondeur + 1);
        if (a_propriete(d, c, etat_wm))
            trouve = c;
    }
    if (enfants)
        XFree(enfants);
    return trouve ? trouve : w;
}

bool entree_vide(Display* d, Window w)
{
    int n = 0, ordre = 0;
    XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &n, &ordre);
    if (r)
        XFree(r);
    return n == 0;
}

// Whether a window of this process is the first window under the pixel that takes input;
// none when the window list cannot be read.
std::optional<bool> fenetre_propre_sous(Display* d, double px, double py)
{
    Window racine = DefaultRootWindow(d), r = 0, p = 0, *enfants = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, racine, &r, &p, &enfants, &n))
        return std::nullopt;
    std::optional<bool> reponse = false;
    for (unsigned i = n; i-- > 0;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, enfants[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        if (px < a.x || py < a.y || px >= a.x + a.width + 2 * a.border_width ||
            py >= a.y + a.height + 2 * a.border_width)
            continue;
        Window c = client_de(d, enfants[i]);
        auto pid = pid_fenetre(d, c);
        if (!pid)
            pid = pid_fenetre(d, enfants[i]);
        if (!pid || *pid != getpid()) {
            reponse = false;
            break;
        }
        // Our click-through windows (the frame) take no input: look below them.
        if (entree_vide(d, c) || entree_vide(d, enfants[i]))
            continue;
        reponse = true;
        break;
    }
    if (enfants)
        XFree(enfants);
    return reponse;
}

std::optional<std::pair<double, double>> pointeur(Display* d)
{
    Window r = 0, e = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned m = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &r, &e, &rx, &ry, &wx, &wy, &m))
        return std::nullopt;
    return std::pair<double, double>(rx, ry);
}

bool dans_zone_protegee(const std::pair<double, double>& p)
{
    auto z = zone_protegee();
    if (!z)
        return false;
    double s = std::isfinite(z->echelle) && z->echelle > 0 ? z->echelle : 1;
    double e = std::round(s * 4);
    // Positions here are pixels already.
    return p.first >= z->x - e && p.first < double(z->x) + z->largeur + e && p.second >= z->y - e &&
           p.second < double(z->y) + z->hauteur + e;
}

// The points the pointer tests look at: the last injected position (else the pointer), then
// the pointer. None when the pointer cannot be read.
std::optional<std::vector<std::pair<double, double>>> points_testes()
{
    std::lock_guard l(verrou);
    Display* d = affichage();
    if (!d)
        return std::nullopt;
    auto actuel = pointeur(d);
    if (!actuel)
        return std::nullopt;
    return std::vector{etat.position.value_or(*actuel), *actuel};
}

} // namespace

std::optional<DispositionClavier> lire_disposition_clavier()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return std::nullopt;
    }
    std::optional<DispositionClavier> r;
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (ctx && xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                           nullptr)) {
        std::int32_t dev = xkb_x11_get_core_keyboard_device_id(c);
        xkb_keymap* carte = dev >= 0 ? xkb_x11_keymap_new_from_device(ctx, c, dev, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        xkb_state* courant = carte ? xkb_x11_state_new_from_device(carte, c, dev) : nullptr;
        xkb_state* s = carte ? xkb_state_new(carte) : nullptr;
        if (courant && s) {
            xkb_layout_index_t groupe = xkb_state_serialize_layout(courant, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_mod_index_t maj = xkb_keymap_mod_get_index(carte, XKB_MOD_NAME_SHIFT);
            DispositionClavier table;
            for (int passe = 0; passe < 2; ++passe) {
                xkb_mod_mask_t mods = passe == 1 && maj != XKB_MOD_INVALID ? (1u << maj) : 0;
                xkb_state_update_mask(s, mods, 0, 0, 0, 0, groupe);
                for (xkb_keycode_t k = xkb_keymap_min_keycode(carte); k <= xkb_keymap_max_keycode(carte) && k <= 255;
                     ++k) {
                    std::uint32_t u = xkb_state_key_get_utf32(s, k);
                    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF))
                        continue;
                    table.try_emplace(static_cast<char32_t>(u), ToucheDisposition{static_cast<std::uint16_t>(k),
                                                                                  passe == 1});
                }
            }
            if (!table.empty()) {
                coquille::journal_diagnostic(fmt::format("xkb : disposition du clavier lue ({} caractères)", table.size()));
                r = std::move(table);
            }
        }
        if (s)
            xkb_state_unref(s);
        if (courant)
            xkb_state_unref(courant);
        if (carte)
            xkb_keymap_unref(carte);
    }
    if (ctx)
        xkb_context_unref(ctx);
    xcb_disconnect(c);
    return r;
}

void oublier_disposition()
{
    std::lock_guard l(verrou);
    etat.disposition.reset();
    // The keys lent last session go back now rather than at its end: a program still reading
    // the last characters typed would otherwise look them up on a key that types nothing.
    if (Display* d = etat.pretees.empty() ? nullptr : affichage()) {
        for (auto [kc, ks] : etat.pretees) {
            // Only a key that still types what we put there (a new layout may have taken it).
            int par = 0;
            KeySym* actuel = XGetKeyboardMapping(d, kc, 1, &par);
            bool notre = actuel && par > 0 && actuel[0] == ks;
            if (actuel)
                XFree(actuel);
            KeySym rien[2] = {NoSymbol, NoSymbol};
            if (notre)
                XChangeKeyboardMapping(d, kc, 2, rien, 1);
        }
        XSync(d, False);
    }
    etat.pretees.clear();
    etat.libres_lus = false;
}

void injecter_entree(const EntreePilote& e, const Rect& zone, double echelle)
{
    std::unique_lock l(verrou);
    Display* d = affichage();
    if (!d)
        return;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, geste::Souris>) {
                (void)echelle; // one pixel per point on X11: the zone is in the pointer's own unit
                double px = zone.x + x.x * std::max<double>(double(zone.l) - 1, 0);
                double py = zone.y + x.y * std::max<double>(double(zone.h) - 1, 0);
                etat.position = std::pair(px, py);
                XTestFakeMotionEvent(d, -1, static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)),
                                     CurrentTime);
            } else if constexpr (std::is_same_v<T, geste::Bouton>) {
                if (!etat.position)
                    etat.position = pointeur(d).value_or(std::pair(0.0, 0.0));
                std::uint8_t bit = static_cast<std::uint8_t>(1u << x.bouton);
                if (x.bas)
                    etat.boutons_enfonces |= bit;
                else
                    etat.boutons_enfonces &= static_cast<std::uint8_t>(~bit);
                XTestFakeButtonEvent(d, bouton_x(x.bouton), x.bas ? True : False, CurrentTime);
            } else if constexpr (std::is_same_v<T, geste::Molette>) {
                auto tourner = [&](unsigned b, std::int32_t n) {
                    for (std::int32_t i = 0; i < n; ++i) {
                        XTestFakeButtonEvent(d, b, True, CurrentTime);
                        XTestFakeButtonEvent(d, b, False, CurrentTime);
                    }
                };
                tourner(x.v > 0 ? 4 : 5, std::abs(x.v));
                tourner(x.h > 0 ? 7 : 6, std::abs(x.h));
            } else if constexpr (std::is_same_v<T, geste::Touche>) {
                std::uint8_t f = drapeau(x.touche.touche);
                if (f) {
                    if (x.bas)
                        etat.drapeaux |= f;
                    else
                        etat.drapeaux &= static_cast<std::uint8_t>(~f);
                }
                touche(d, touche_nommee(d, symbole(x.touche)), x.bas);
            } else if constexpr (std::is_same_v<T, geste::ToucheCar>) {
                caractere(x.car, x.bas);
            } else if constexpr (std::is_same_v<T, geste::Texte>) {
                taper_texte(x.texte);
            }
        },
        e);
    if ((d = affichage()))
        XSync(d, False);
}

void relacher_saisie()
{
    std::lock_guard l(verrou);
    std::uint8_t boutons = std::exchange(etat.boutons_enfonces, 0);
    std::uint8_t drapeaux = std::exchange(etat.drapeaux, 0);
    etat.position.reset();
    Display* d = etat.d ? affichage() : nullptr;
    if (boutons) {
        std::string liste;
        for (int b = 0; b < 3; ++b)
            if (boutons & (1 << b))
                liste += (liste.empty() ? "" : ", ") + std::to_string(b);
        coquille::journal_diagnostic(fmt::format("fin de la saisie : boutons relâchés [{}]", liste));
        for (std::uint8_t b = 0; b < 3 && d; ++b)
            if (boutons & (1 << b))
                XTestFakeButtonEvent(d, bouton_x(b), False, CurrentTime);
    }
    const std::pair<std::uint8_t, KeySym> ordre[] = {
        {MOD_CTRL, XK_Control_L}, {MOD_ALT, XK_Alt_L}, {MOD_MAJ, XK_Shift_L}, {MOD_WINDOWS, XK_Super_L}};
    for (auto [f, ks] : ordre)
        if ((drapeaux & f) && d)
            touche(d, XKeysymToKeycode(d, ks), false);
    if (d)
        XSync(d, False);
}

std::optional<std::pair<double, double>> position_pointeur()
{
    std::lock_guard l(verrou);
    Display* d = affichage();
    return d ? pointeur(d) : std::nullopt;
}

bool pointeur_sur_zone_protegee()
{
    auto points = points_testes();
    if (!points)
        return true;
    for (const auto& p : *points)
        if (dans_zone_protegee(p))
            return true;
    return false;
}

bool pointeur_sur_fenetre_propre()
{
    auto points = points_testes();
    if (!points)
        return true;
    for (const auto& p : *points) {
        if (dans_zone_protegee(p))
            return true;
        std::lock_guard l(verrou);
        Display* d = affichage();
        if (!d)
            return true;
        auto propre = fenetre_propre_sous(d, p.first, p.second);
        if (!propre || *propre)
            return true;
    }
    return false;
}

bool application_active()
{
    std::lock_guard l(verrou);
    Display* d = affichage();
    if (!d)
        return true;
    Window w = None;
    Atom actif = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    if (actif != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, reste = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), actif, 0, 1, False, XA_WINDOW, &type, &format, &n, &reste,
                               &data) == Success &&
            data && n == 1)
            w = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
    }
    if (w == None) {
        int retour = 0;
        XGetInputFocus(d, &w, &retour);
        if (w == None)
            return false; // nobody gets the keys
        if (w == PointerRoot) {
            auto p = pointeur(d);
            if (!p)
                return true;
            return fenetre_propre_sous(d, p->first, p->second).value_or(true);
        }
    }
    // Up from the focused window until one names its process.
    for (int i = 0; i < 16 && w != None; ++i) {
        if (auto pid = pid_fenetre(d, w))
            return *pid == getpid();
        Window r = 0, parent = 0, *enfants = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &enfants, &n))
            return true;
        if (enfants)
            XFree(enfants);
        if (parent == r)
            break;
        w = parent;
    }
    return false;
}

} // namespace zizuze::controle
