// Showing a window that must take the keyboard focus: window managers that guard against
// focus stealing (metacity, mutter) only ask for attention for a window whose request is
// older than the user's last gesture, and a question asked from the status icon, a signal
// or a timer has no gesture of this program behind it.
#pragma once

#include <gtk/gtk.h>

namespace zizuze::cadre::gtk {

// Shows the window (when hidden), raises it and gives it the focus, dated by the X server's
// current time; elsewhere than on X11, a plain present.
void presenter_avec_focus(GtkWindow* fenetre);

} // namespace zizuze::cadre::gtk
