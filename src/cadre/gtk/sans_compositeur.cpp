#include "cadre/gtk/sans_compositeur.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace zizuze::cadre::gtk {

namespace {

// The page is read again at most this often while it paints (strokes that appear and fade);
// up to a second apart while its readings give the same shape (an engine that paints again
// for each reading).
constexpr gint64 INTERVALLE_LECTURE_US = 100'000;
constexpr gint64 INTERVALLE_LECTURE_MAX_US = 1'000'000;
// A pixel at least half opaque is part of the shape: strokes and buttons, not the soft
// shadows around them, which without a compositor would show as black rings.
constexpr unsigned OPACITE_FORME = 128;

struct FormePeinte {
    GtkWidget* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
    GdkScreen* ecran = nullptr;
    GCancellable* annulation = nullptr;
    gulong compose = 0;
    guint minuterie = 0;
    bool en_cours = false; // a reading of the page is on its way
    bool encore = false;   // the page painted again since that reading started
    gint64 derniere = 0;   // when the last reading started (monotonic, µs)
    gint64 intervalle = INTERVALLE_LECTURE_US;
    std::vector<XRectangle> forme; // the shape last set
    // A view made without GPU composition (no compositor then) shows its transparent pixels
    // wrong once a compositor composites it: what faded stays on screen. It is then painted
    // from its last reading, made by the engine itself.
    bool sans_acceleration = false;
    cairo_surface_t* image = nullptr; // that reading, in the view's pixels
};

bool memes_rectangles(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const XRectangle& x, const XRectangle& y) {
        return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
    });
}

bool ecran_compose(const FormePeinte& f)
{
    return gdk_screen_is_composited(f.ecran);
}

// Composited, but painted from readings of the page.
bool peinte_par_lectures(const FormePeinte& f)
{
    return f.sans_acceleration && ecran_compose(f);
}

// The page must be read: for its shape, or to be painted from it.
bool a_lire(const FormePeinte& f)
{
    return !ecran_compose(f) || peinte_par_lectures(f);
}

void oublier_image(FormePeinte& f)
{
    if (f.image)
        cairo_surface_destroy(f.image);
    f.image = nullptr;
}

bool memes_pixels(cairo_surface_t* a, cairo_surface_t* b)
{
    if (!a || !b)
        return false;
    const int h = cairo_image_surface_get_height(a), pas = cairo_image_surface_get_stride(a);
    if (cairo_image_surface_get_width(a) != cairo_image_surface_get_width(b) ||
        h != cairo_image_surface_get_height(b) || pas != cairo_image_surface_get_stride(b))
        return false;
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), std::size_t(h) * pas) == 0;
}

// Keeps the reading when it differs from the last; true then.
bool garder_image(FormePeinte& f, cairo_surface_t* pixels)
{
    const int l = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    cairo_surface_t* copie = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l, h);
    cairo_t* cr = cairo_create(copie);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copie);
    if (memes_pixels(copie, f.image)) {
        cairo_surface_destroy(copie);
        return false;
    }
    oublier_image(f);
    f.image = copie;
    return true;
}

Window fenetre_x(const FormePeinte& f, Display** d)
{
    GdkWindow* gw = gtk_widget_get_window(f.fenetre);
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return 0;
    *d = GDK_WINDOW_XDISPLAY(gw);
    return GDK_WINDOW_XID(gw);
}

void poser_forme(const FormePeinte& f, std::vector<XRectangle>& rectangles)
{
    Display* d = nullptr;
    Window w = fenetre_x(f, &d);
    if (!w)
        return;
    XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                            ShapeSet, Unsorted);
    XFlush(d);
}

void retirer_forme(const FormePeinte& f)
{
    Display* d = nullptr;
    Window w = fenetre_x(f, &d);
    if (!w)
        return;
    XShapeCombineMask(d, w, ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(d);
}

void vider_forme(FormePeinte& f)
{
    f.forme.clear();
    poser_forme(f, f.forme);
}

// The opaque pixels of the page's picture as rectangles of the window: runs of each row, rows
// with the same runs joined.
std::vector<XRectangle> rectangles_opaques(cairo_surface_t* image, int dx, int dy, double echelle)
{
    std::vector<XRectangle> r;
    if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return r;
    cairo_surface_flush(image);
    const int l = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int pas = cairo_image_surface_get_stride(image);
    const unsigned char* donnees = cairo_image_surface_get_data(image);
    if (!donnees)
        return r;
    auto vers_fenetre = [&](int v, int origine) { return static_cast<short>(origine + static_cast<int>(v / echelle)); };
    std::vector<std::pair<int, int>> precedents, courants; // [debut, fin) of each run
    int debut_bande = 0;
    auto fermer_bande = [&](int fin) {
        for (auto [a, b] : precedents) {
            short x0 = vers_fenetre(a, dx), x1 = vers_fenetre(b + static_cast<int>(echelle) - 1, dx);
            short y0 = vers_fenetre(debut_bande, dy), y1 = vers_fenetre(fin + static_cast<int>(echelle) - 1, dy);
            r.push_back(XRectangle{x0, y0, static_cast<unsigned short>(std::max(1, x1 - x0)),
                                   static_cast<unsigned short>(std::max(1, y1 - y0))});
        }
    };
    for (int y = 0; y < h; ++y) {
        courants.clear();
        const auto* ligne = reinterpret_cast<const std::uint32_t*>(donnees + std::ptrdiff_t(y) * pas);
        for (int x = 0; x < l;) {
            if ((ligne[x] >> 24) < OPACITE_FORME) {
                ++x;
                continue;
            }
            int a = x;
            while (x < l && (ligne[x] >> 24) >= OPACITE_FORME)
                ++x;
            courants.emplace_back(a, x);
        }
        if (courants != precedents) {
            fermer_bande(y);
            precedents.swap(courants);
            debut_bande = y;
        }
    }
    fermer_bande(h);
    return r;
}

void lire_la_page(FormePeinte& f);

gboolean lecture_due(gpointer p)
{
    auto* f = static_cast<FormePeinte*>(p);
    f->minuterie = 0;
    lire_la_page(*f);
    return G_SOURCE_REMOVE;
}

// The page painted: read it again soon, once at a time.
void demander_lecture(FormePeinte& f)
{
    if (!a_lire(f))
        return;
    if (f.en_cours) {
        f.encore = true;
        return;
    }
    if (f.minuterie)
        return;
    const gint64 attente = f.derniere + f.intervalle - g_get_monotonic_time();
    f.minuterie = g_timeout_add(static_cast<guint>(std::max<gint64>(attente, 0) / 1000), lecture_due, &f);
}

void page_lue(GObject* source, GAsyncResult* resultat, gpointer p)
{
    GError* e = nullptr;
    cairo_surface_t* image = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), resultat, &e);
    // Cancelled: the window is gone, and its state with it.
    if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(e);
        return;
    }
    auto* f = static_cast<FormePeinte*>(p);
    f->en_cours = false;
    if (e)
        g_error_free(e);
    if (image && peinte_par_lectures(*f)) {
        cairo_surface_t* pixels = cairo_surface_map_to_image(image, nullptr);
        const bool nouvelle = garder_image(*f, pixels);
        cairo_surface_unmap_image(image, pixels);
        if (nouvelle) {
            f->intervalle = INTERVALLE_LECTURE_US;
            gtk_widget_queue_draw(GTK_WIDGET(f->vue));
        } else {
            f->intervalle = std::min(f->intervalle * 2, INTERVALLE_LECTURE_MAX_US);
        }
    } else if (image && !ecran_compose(*f)) {
        int dx = 0, dy = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(f->vue), f->fenetre, 0, 0, &dx, &dy);
        const int largeur = gtk_widget_get_allocated_width(GTK_WIDGET(f->vue));
        cairo_surface_t* pixels = cairo_surface_map_to_image(image, nullptr);
        const int l = cairo_image_surface_get_width(pixels);
        const double echelle = largeur > 0 && l > largeur ? double(l) / largeur : 1.0;
        auto rectangles = rectangles_opaques(pixels, dx, dy, echelle);
        cairo_surface_unmap_image(image, pixels);
        if (memes_rectangles(rectangles, f->forme)) {
            f->intervalle = std::min(f->intervalle * 2, INTERVALLE_LECTURE_MAX_US);
        } else {
            f->intervalle = INTERVALLE_LECTURE_US;
            poser_forme(*f, rectangles);
            f->forme = std::move(rectangles);
        }
    }
    if (image)
        cairo_surface_destroy(image);
    if (f->encore) {
        f->encore = false;
        demander_lecture(*f);
    }
}

void lire_la_page(FormePeinte& f)
{
    if (!a_lire(f) || f.en_cours)
        return;
    f.en_cours = true;
    f.encore = false;
    f.derniere = g_get_monotonic_time();
    webkit_web_view_get_snapshot(f.vue, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 f.annulation, page_lue, &f);
}

gboolean page_peinte(GtkWidget* vue, cairo_t* cr, gpointer p)
{
    auto* f = static_cast<FormePeinte*>(p);
    if (peinte_par_lectures(*f) && f->image) {
        const int largeur = gtk_widget_get_allocated_width(vue);
        const int l = cairo_image_surface_get_width(f->image);
        const double echelle = largeur > 0 && l > largeur ? double(l) / largeur : 1.0;
        cairo_save(cr);
        cairo_scale(cr, 1.0 / echelle, 1.0 / echelle);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, f->image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    demander_lecture(*f);
    return FALSE;
}

void page_chargee(WebKitWebView*, WebKitLoadEvent e, gpointer p)
{
    if (e == WEBKIT_LOAD_FINISHED)
        demander_lecture(*static_cast<FormePeinte*>(p));
}

// Nothing shows before the page is read: its transparent pixels would cover the screen.
void forme_realisee(GtkWidget*, gpointer p)
{
    auto* f = static_cast<FormePeinte*>(p);
    if (!ecran_compose(*f))
        vider_forme(*f);
}

void compositeur_change(GdkScreen*, gpointer p)
{
    auto* f = static_cast<FormePeinte*>(p);
    if (ecran_compose(*f)) {
        retirer_forme(*f);
        demander_lecture(*f);
        return;
    }
    oublier_image(*f);
    vider_forme(*f);
    demander_lecture(*f);
}

// On the window's destruction, while its view still lives.
void forme_liberee(GtkWidget*, gpointer p)
{
    auto* f = static_cast<FormePeinte*>(p);
    g_cancellable_cancel(f->annulation);
    g_object_unref(f->annulation);
    if (f->minuterie)
        g_source_remove(f->minuterie);
    g_signal_handler_disconnect(f->ecran, f->compose);
    g_signal_handlers_disconnect_by_data(f->vue, f);
    g_signal_handlers_disconnect_by_data(f->fenetre, f);
    oublier_image(*f);
    delete f;
}

} // namespace

void choisir_acceleration(WebKitWebView* vue)
{
    // Chosen once: a view whose policy changes while it shows a page stops handing its new
    // pictures to its window.
    GdkScreen* ecran = gdk_screen_get_default();
    auto* reglages = webkit_web_view_get_settings(vue);
    if (reglages && ecran && !gdk_screen_is_composited(ecran))
        webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void suivre_forme_peinte(GtkWidget* fenetre, WebKitWebView* vue)
{
    auto* f = new FormePeinte;
    f->fenetre = fenetre;
    f->vue = vue;
    f->ecran = gtk_widget_get_screen(fenetre);
    f->annulation = g_cancellable_new();
    auto* reglages = webkit_web_view_get_settings(vue);
    f->sans_acceleration = reglages && webkit_settings_get_hardware_acceleration_policy(reglages) ==
                                           WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    f->compose = g_signal_connect(f->ecran, "composited-changed", G_CALLBACK(compositeur_change), f);
    g_signal_connect(fenetre, "realize", G_CALLBACK(forme_realisee), f);
    g_signal_connect_after(vue, "draw", G_CALLBACK(page_peinte), f);
    g_signal_connect(vue, "load-changed", G_CALLBACK(page_chargee), f);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(forme_liberee), f);
    if (gtk_widget_get_realized(fenetre))
        forme_realisee(fenetre, f);
}

} // namespace zizuze::cadre::gtk
