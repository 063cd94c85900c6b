#include "cadre/gtk/focus_clavier.hpp"

#include <gdk/gdkx.h>

namespace zizuze::cadre::gtk {

namespace {

guint32 instant_serveur(GtkWidget* w)
{
    GdkWindow* gw = gtk_widget_get_window(w);
    return gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
}

// Some window managers (metacity) refuse the focus at map time to a window that a window
// kept above others overlaps, and ask for attention instead; an activation asked once the
// window is mapped, dated after the user's last gesture, is granted.
gboolean activer_une_fois_montree(GtkWidget* w, GdkEvent*, gpointer)
{
    g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(&activer_une_fois_montree), nullptr);
    gtk_window_present_with_time(GTK_WINDOW(w), instant_serveur(w));
    return FALSE;
}

} // namespace

void presenter_avec_focus(GtkWindow* fenetre)
{
    auto* w = GTK_WIDGET(fenetre);
    // The server's time needs the window's X window: realized first, shown by the present.
    gtk_widget_realize(w);
    if (!gtk_widget_get_mapped(w))
        g_signal_connect(w, "map-event", G_CALLBACK(activer_une_fois_montree), nullptr);
    gtk_window_present_with_time(fenetre, instant_serveur(w));
}

} // namespace zizuze::cadre::gtk
