// A plain X client of another process for the remote-control tests: one window at the given
// place that writes each key press and release (as keysym names) and each click to a file.
//   controle_enregistreur <file> <x> <y> <width> <height>
#include <cstdio>
#include <cstdlib>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A focus asked for before the window manager shows the frame around the window fails with
// BadMatch; Xlib's default handler would end the recorder for it. The window manager gives the
// focus to the new window anyway.
int erreur_ignoree(Display*, XErrorEvent*) { return 0; }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    FILE* f = std::fopen(argv[1], "a");
    Display* d = XOpenDisplay(nullptr);
    if (!f || !d)
        return 1;
    XSetErrorHandler(erreur_ignoree);
    int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    unsigned l = static_cast<unsigned>(std::atoi(argv[4])), h = static_cast<unsigned>(std::atoi(argv[5]));
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, l, h, 0, 0, WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, w, "enregistreur");
    XSizeHints indices{};
    indices.flags = USPosition | USSize;
    indices.x = x;
    indices.y = y;
    indices.width = static_cast<int>(l);
    indices.height = static_cast<int>(h);
    XSetWMNormalHints(d, w, &indices);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
    XMapWindow(d, w);
    XFlush(d);
    bool montree = false;
    for (;;) {
        // Until the window shows, the map is asked again every second: a window manager still
        // starting may drop a request it got before it was ready.
        if (!montree && !XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (::poll(&p, 1, 1000) == 0) {
                XMapWindow(d, w);
                XFlush(d);
                continue;
            }
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify) {
            montree = true;
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            XSync(d, False);
            std::fprintf(f, "pret\n");
        } else if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
        } else if (ev.type == KeyPress || ev.type == KeyRelease) {
            char texte[16];
            KeySym ks = NoSymbol;
            XLookupString(&ev.xkey, texte, sizeof texte, &ks, nullptr);
            const char* nom = XKeysymToString(ks);
            std::fprintf(f, "%s %s\n", ev.type == KeyPress ? "touche" : "relache", nom ? nom : "?");
        } else if (ev.type == ButtonPress) {
            std::fprintf(f, "clic %u %d %d\n", ev.xbutton.button, ev.xbutton.x_root, ev.xbutton.y_root);
        }
        std::fflush(f);
    }
}
