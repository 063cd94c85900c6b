// A question of the program that the window manager keeps above every other window of the
// program, those kept above others included: a dialog transient for the program's whole
// window group (every GTK window shares one group).
#pragma once

#include <gtk/gtk.h>

namespace zizuze::cadre::gtk {

// Before the window is shown. Elsewhere than on X11 it stays a plain dialog.
void garder_au_dessus_du_programme(GtkWindow* fenetre);

} // namespace zizuze::cadre::gtk
