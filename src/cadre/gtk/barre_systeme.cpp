#include "cadre/gtk/barre_systeme.hpp"

#include <cstdio>

#include <libayatana-appindicator/app-indicator.h>

#include "plateforme/dossiers.hpp"

namespace zizuze::cadre::gtk {

namespace {

// The indicator takes its picture from a file: the icon's pixels written as PNG in our
// private temporary folder.
std::expected<std::pair<std::string, std::string>, std::string> ecrire_image(const std::string& id, const Icone& image)
{
    auto dossier = plateforme::dossier_temporaire_prive();
    if (!dossier)
        return std::unexpected(dossier.error());
    if (image.largeur == 0 || image.hauteur == 0 || image.rgba.size() != std::size_t(image.largeur) * image.hauteur * 4)
        return std::unexpected("image d'icône invalide");
    std::string nom = "zizuze-barre-";
    for (char c : id)
        nom += g_ascii_isalnum(c) ? c : '_';
    GdkPixbuf* p = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.largeur),
                                            int(image.hauteur), int(image.largeur * 4), nullptr, nullptr);
    std::string chemin = (*dossier / (nom + ".png")).string();
    GError* e = nullptr;
    bool ok = gdk_pixbuf_save(p, chemin.c_str(), "png", &e, nullptr);
    g_object_unref(p);
    if (!ok) {
        std::string m = e ? e->message : chemin;
        g_clear_error(&e);
        return std::unexpected("icône non écrite : " + m);
    }
    return std::pair{dossier->string(), nom};
}

// Whether a tray host (a StatusNotifier watcher) is on the session bus. Without one the
// indicator library falls back to an old-style status icon whose idle handler crashes
// with our menus, and nothing would show the icon anyway.
bool hote_icones_present()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner",
                                              g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean present = FALSE;
    if (r) {
        g_variant_get(r, "(b)", &present);
        g_variant_unref(r);
    }
    g_object_unref(bus);
    return present;
}

} // namespace

BarreSysteme::~BarreSysteme()
{
    if (surveillance_)
        g_bus_unwatch_name(surveillance_);
    tout_retirer();
}

std::expected<void, std::string> BarreSysteme::poser(const IconeBarre& icone)
{
    if (icones_.contains(icone.id) || en_attente_.contains(icone.id))
        return std::unexpected("icône déjà posée : " + icone.id);
    auto image = ecrire_image(icone.id, icone.image);
    if (!image)
        return std::unexpected(image.error());
    Attente a{image->first, image->second, icone.infobulle, icone.menu};
    if (hote_icones_present()) {
        creer(icone.id, a);
        return {};
    }
    std::fputs("barre : aucun hôte d'icônes de notification, icône posée dès qu'il paraîtra\n", stderr);
    en_attente_.emplace(icone.id, std::move(a));
    if (!surveillance_)
        surveillance_ = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_WATCHER_FLAGS_NONE, &BarreSysteme::sur_hote, nullptr, this,
                                         nullptr);
    return {};
}

void BarreSysteme::creer(const std::string& id, const Attente& a)
{
    AppIndicator* ind = app_indicator_new_with_path(("zizuze-" + id).c_str(), a.nom_image.c_str(),
                                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    a.dossier_image.c_str());
    app_indicator_set_title(ind, a.infobulle.c_str());
    GtkWidget* menu = menus_.construire_menu(a.menu);
    app_indicator_set_menu(ind, GTK_MENU(menu));
    app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
    icones_.emplace(id, Indicateur{G_OBJECT(ind), menu});
}

// Called on the main loop when a tray host owns its name (again).
void BarreSysteme::sur_hote(GDBusConnection*, const gchar*, const gchar*, gpointer moi)
{
    auto* b = static_cast<BarreSysteme*>(moi);
    auto attente = std::move(b->en_attente_);
    b->en_attente_.clear();
    for (auto& [id, a] : attente)
        b->creer(id, a);
}

std::expected<void, std::string> BarreSysteme::retirer(const std::string& id)
{
    if (en_attente_.erase(id))
        return {};
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    app_indicator_set_status(APP_INDICATOR(it->second.indicateur), APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(it->second.indicateur);
    icones_.erase(it);
    return {};
}

std::expected<void, std::string> BarreSysteme::infobulle(const std::string& id, const std::string& texte)
{
    if (auto a = en_attente_.find(id); a != en_attente_.end()) {
        a->second.infobulle = texte;
        return {};
    }
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    app_indicator_set_title(APP_INDICATOR(it->second.indicateur), texte.c_str());
    return {};
}

std::expected<void, std::string> BarreSysteme::menu_change(const std::string& id, const Menu& menu)
{
    if (auto a = en_attente_.find(id); a != en_attente_.end()) {
        a->second.menu = menu;
        return {};
    }
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    GtkWidget* nouveau = menus_.construire_menu(menu);
    app_indicator_set_menu(APP_INDICATOR(it->second.indicateur), GTK_MENU(nouveau));
    it->second.menu = nouveau;
    return {};
}

void BarreSysteme::element_change(const ElementMenu& element)
{
    if (element.id.empty())
        return;
    for (auto& [id, a] : en_attente_)
        if (ElementMenu* e = a.menu.trouver(element.id))
            *e = element;
}

void BarreSysteme::tout_retirer()
{
    en_attente_.clear();
    for (auto& [id, i] : icones_) {
        app_indicator_set_status(APP_INDICATOR(i.indicateur), APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(i.indicateur);
    }
    icones_.clear();
}

} // namespace zizuze::cadre::gtk
