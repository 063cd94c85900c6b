#include "cadre/gtk/dessus_du_programme.hpp"

#include <gdk/gdkx.h>

namespace zizuze::cadre::gtk {

namespace {

// Transient for the root window means transient for the group (the window managers'
// convention): stacked above each of its windows, whatever the user raises.
void transitoire_du_groupe(GtkWidget* w, gpointer)
{
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return;
    Display* d = GDK_WINDOW_XDISPLAY(gw);
    XSetTransientForHint(d, GDK_WINDOW_XID(gw), GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(gw))));
}

} // namespace

void garder_au_dessus_du_programme(GtkWindow* fenetre)
{
    gtk_window_set_type_hint(fenetre, GDK_WINDOW_TYPE_HINT_DIALOG);
    // In the layer of the windows kept above others, where some window managers put a group's
    // dialog only when it asks for it.
    gtk_window_set_keep_above(fenetre, TRUE);
    // The property must be there when the window is mapped: the window manager reads it then.
    g_signal_connect(fenetre, "realize", G_CALLBACK(transitoire_du_groupe), nullptr);
    if (gtk_widget_get_realized(GTK_WIDGET(fenetre)))
        transitoire_du_groupe(GTK_WIDGET(fenetre), nullptr);
}

} // namespace zizuze::cadre::gtk
