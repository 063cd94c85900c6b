#include "cadre/gtk/variante_theme.hpp"

#include <gdk/gdkx.h>

namespace zizuze::cadre::gtk {

namespace {

// 0: system, 1: light, 2: dark; the second key marks a window already followed.
constexpr const char* CLE_VARIANTE = "zizuze-variante";
constexpr const char* CLE_SUIVIE = "zizuze-variante-suivie";

const char* variante(GtkWidget* w)
{
    switch (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), CLE_VARIANTE))) {
    case 2: return "dark";
    case 1: return "light";
    default: break;
    }
    gboolean sombre = FALSE;
    g_object_get(gtk_widget_get_settings(w), "gtk-application-prefer-dark-theme", &sombre, nullptr);
    return sombre ? "dark" : nullptr;
}

void appliquer(GtkWidget* w)
{
    GdkWindow* gw = gtk_widget_get_window(w);
    if (gw && GDK_IS_X11_WINDOW(gw))
        gdk_x11_window_set_theme_variant(gw, const_cast<char*>(variante(w))); // only read
}

// GTK sets the variant from the screen's preference when it realizes and maps a window and
// when that preference changes; these run after it.
void sur_realisation(GtkWidget* w, gpointer)
{
    appliquer(w);
}

void sur_preference(GObject*, GParamSpec*, gpointer w)
{
    appliquer(GTK_WIDGET(w));
}

} // namespace

void poser_variante_theme(GtkWidget* fenetre, std::optional<Theme> theme)
{
    int v = 0;
    if (theme == Theme::clair)
        v = 1;
    else if (theme == Theme::sombre)
        v = 2;
    g_object_set_data(G_OBJECT(fenetre), CLE_VARIANTE, GINT_TO_POINTER(v));
    if (!g_object_get_data(G_OBJECT(fenetre), CLE_SUIVIE)) {
        g_object_set_data(G_OBJECT(fenetre), CLE_SUIVIE, GINT_TO_POINTER(1));
        g_signal_connect_after(fenetre, "realize", G_CALLBACK(sur_realisation), nullptr);
        g_signal_connect_after(fenetre, "map", G_CALLBACK(sur_realisation), nullptr);
        g_signal_connect_object(gtk_widget_get_settings(fenetre), "notify::gtk-application-prefer-dark-theme",
                                G_CALLBACK(sur_preference), fenetre, G_CONNECT_AFTER);
    }
    appliquer(fenetre);
}

} // namespace zizuze::cadre::gtk
