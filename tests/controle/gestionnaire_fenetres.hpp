// The window manager the control tests start beside the X server.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace essai_controle {

// The window of `fenetre`'s _NET_SUPPORTING_WM_CHECK, or None (no such window, or no property).
inline Window fenetre_de_controle(Display* d, Window fenetre, Atom a)
{
    Atom type = None;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* data = nullptr;
    Window w = None;
    if (XGetWindowProperty(d, fenetre, a, 0, 1, False, XA_WINDOW, &type, &format, &n, &reste, &data) == Success &&
        type == XA_WINDOW && format == 32 && n == 1)
        w = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return w;
}

inline int erreur_x_ignoree(Display*, XErrorEvent*) { return 0; }

// The window manager is up once it names on the root a check window that names itself. The
// root's property outlives a window manager stopped earlier on the same display (a test's first
// case): its check window is gone then.
inline bool wm_pret()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const auto avant = XSetErrorHandler(erreur_x_ignoree);
    Atom a = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool ok = false;
    if (a != None) {
        const Window w = fenetre_de_controle(d, DefaultRootWindow(d), a);
        ok = w != None && fenetre_de_controle(d, w, a) == w;
    }
    XSync(d, False);
    XSetErrorHandler(avant);
    XCloseDisplay(d);
    return ok;
}

} // namespace essai_controle
