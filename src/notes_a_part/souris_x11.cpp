#include <X11/Xlib.h>

#include "notes_a_part/fenetres.hpp"

namespace zizuze::notes_a_part {

std::optional<Point> position_souris()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    Window racine = 0, enfant = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int masque = 0;
    bool lu = XQueryPointer(d, DefaultRootWindow(d), &racine, &enfant, &rx, &ry, &wx, &wy, &masque);
    XCloseDisplay(d);
    if (!lu)
        return std::nullopt;
    return Point{double(rx), double(ry)};
}

} // namespace zizuze::notes_a_part
