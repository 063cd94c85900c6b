// The program's windows on an X screen that no compositing manager composites.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zizuze::cadre::gtk {

// A transparent window: the server shows its transparent pixels black, over everything below.
// It then takes the X shape of what its page paints, so that the rest of the screen shows
// through; with a compositor it stays a whole transparent window, painted from readings of its
// page when the compositor came after its view was made. Before the window is shown; the shape
// lives and ends with the window.
void suivre_forme_peinte(GtkWidget* fenetre, WebKitWebView* vue);

// Every web view, when it is made: there, it draws without GPU composition, whose picture the
// engine does not draw again where another window uncovers it (an overlay's shape that shrinks,
// a window moved away); with a compositor it keeps the engine's own choice.
void choisir_acceleration(WebKitWebView* vue);

} // namespace zizuze::cadre::gtk
