// The window manager the control tests start beside the X server.
#pragma once

#include <X11/Xlib.h>

namespace essai_controle {

// The window manager is up once it names its check window on the root.
inline bool wm_pret()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    Atom a = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool ok = false;
    if (a != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, reste = 0;
        unsigned char* data = nullptr;
        ok = XGetWindowProperty(d, DefaultRootWindow(d), a, 0, 1, False, AnyPropertyType, &type, &format, &n, &reste,
                                &data) == Success &&
             n == 1;
        if (data)
            XFree(data);
    }
    XCloseDisplay(d);
    return ok;
}

} // namespace essai_controle
