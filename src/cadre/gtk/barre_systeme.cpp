#include "cadre/gtk/barre_systeme.hpp"

#include <cstdio>
#include <mutex>

#include <libayatana-appindicator/app-indicator.h>

#include "plateforme/dossiers.hpp"
#include "plateforme/erreur_gio.hpp"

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
        std::string m = plateforme::texte_erreur_gio_liberee(e, chemin);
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

// What the bus filter shares with the icons: object paths of our items that take Activate,
// with their icon's id. The filter runs on GDBus's own thread; `barre` is only used on the
// main thread, and is cleared when the icons go.
struct BarreSysteme::Activations {
    std::mutex verrou;
    std::map<std::string, std::string, std::less<>> chemins; // object path -> icon id
    BarreSysteme* barre = nullptr;
    GDBusConnection* bus = nullptr;
    guint filtre = 0;

    struct Clic {
        std::shared_ptr<Activations> activations;
        std::string id;
    };

    static GDBusMessage* filtrer(GDBusConnection* bus, GDBusMessage* m, gboolean entrant, gpointer donnees)
    {
        if (!entrant || g_dbus_message_get_message_type(m) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_interface(m), "org.kde.StatusNotifierItem") != 0 ||
            g_strcmp0(g_dbus_message_get_member(m), "Activate") != 0)
            return m;
        auto* a = static_cast<std::shared_ptr<Activations>*>(donnees);
        std::string id;
        {
            std::lock_guard g((*a)->verrou);
            auto it = (*a)->chemins.find(g_dbus_message_get_path(m) ? g_dbus_message_get_path(m) : "");
            if (it == (*a)->chemins.end())
                return m;
            id = it->second;
        }
        GDBusMessage* reponse = g_dbus_message_new_method_reply(m);
        g_dbus_message_set_body(reponse, g_variant_new("()"));
        g_dbus_connection_send_message(bus, reponse, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reponse);
        g_object_unref(m);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer c) -> gboolean {
                auto* clic = static_cast<Clic*>(c);
                // On the main thread: the icons may have gone since.
                if (BarreSysteme* b = clic->activations->barre; b && b->activation_)
                    b->activation_(clic->id);
                return G_SOURCE_REMOVE;
            },
            new Clic{*a, std::move(id)}, [](gpointer c) { delete static_cast<Clic*>(c); });
        return nullptr;
    }
};

BarreSysteme::BarreSysteme(Menus& menus, std::function<void(const std::string& id)> activation)
    : menus_(menus), activation_(std::move(activation)), activations_(std::make_shared<Activations>())
{
    activations_->barre = this;
}

// The object path the indicator library gives an item: its id with every character that is
// not an ASCII letter or digit made "_".
void BarreSysteme::suivre_activations(const std::string& id, const std::string& nom, bool actif)
{
    std::string chemin = "/org/ayatana/NotificationItem/";
    for (char c : nom)
        chemin += g_ascii_isalnum(c) ? c : '_';
    if (actif && !activations_->bus) {
        activations_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (activations_->bus)
            activations_->filtre = g_dbus_connection_add_filter(
                activations_->bus, &Activations::filtrer, new std::shared_ptr<Activations>(activations_),
                [](gpointer p) { delete static_cast<std::shared_ptr<Activations>*>(p); });
    }
    std::lock_guard g(activations_->verrou);
    if (actif)
        activations_->chemins[chemin] = id;
    else
        activations_->chemins.erase(chemin);
}

// Seconds after which an icon the host has not taken in is posed again, and how many
// times: a host answers at once, even on a loaded machine it takes well under a second.
constexpr guint DELAI_INSCRIPTION = 3;
constexpr int ESSAIS_INSCRIPTION = 4;

// What a verification timer looks at: the indicator it was started for.
struct BarreSysteme::Verification {
    BarreSysteme* barre;
    std::string id;
    GObject* indicateur;
};

BarreSysteme::~BarreSysteme()
{
    if (surveillance_)
        g_bus_unwatch_name(surveillance_);
    tout_retirer();
    activations_->barre = nullptr;
    if (activations_->bus) {
        g_dbus_connection_remove_filter(activations_->bus, activations_->filtre);
        g_object_unref(activations_->bus);
    }
}

std::expected<void, std::string> BarreSysteme::poser(const IconeBarre& icone)
{
    if (icones_.contains(icone.id) || en_attente_.contains(icone.id))
        return std::unexpected("icône déjà posée : " + icone.id);
    auto image = ecrire_image(icone.id, icone.image);
    if (!image)
        return std::unexpected(image.error());
    Description d{image->first, image->second, icone.infobulle, icone.menu, icone.menu_clic_gauche};
    if (hote_icones_present()) {
        creer(icone.id, std::move(d));
        return {};
    }
    std::fputs("barre : aucun hôte d'icônes de notification, icône posée dès qu'il paraîtra\n", stderr);
    en_attente_.emplace(icone.id, std::move(d));
    if (!surveillance_)
        surveillance_ = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_WATCHER_FLAGS_NONE, &BarreSysteme::sur_hote, nullptr, this,
                                         nullptr);
    return {};
}

void BarreSysteme::creer(const std::string& id, Description d, int essai)
{
    // A lost registration keeps its object on the bus: a new attempt takes another name.
    const std::string nom = essai == 0 ? "zizuze-" + id : "zizuze-" + id + "-" + std::to_string(essai + 1);
    AppIndicator* ind = app_indicator_new_with_path(nom.c_str(), d.nom_image.c_str(),
                                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    d.dossier_image.c_str());
    app_indicator_set_title(ind, d.infobulle.c_str());
    GtkWidget* menu = menus_.construire_menu(d.menu);
    app_indicator_set_menu(ind, GTK_MENU(menu));
    g_signal_connect(ind, "connection-changed", G_CALLBACK(&BarreSysteme::sur_liaison), this);
    app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
    if (!d.menu_clic_gauche)
        suivre_activations(id, nom, true);
    Indicateur& i = icones_[id];
    i = Indicateur{G_OBJECT(ind), menu, std::move(d), essai};
    if (essai + 1 < ESSAIS_INSCRIPTION)
        i.verification = g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, DELAI_INSCRIPTION, &BarreSysteme::verifier, new Verification{this, id, G_OBJECT(ind)},
            [](gpointer v) { delete static_cast<Verification*>(v); });
}

void BarreSysteme::jeter(Indicateur& i)
{
    if (i.verification)
        g_source_remove(i.verification);
    g_signal_handlers_disconnect_by_data(i.indicateur, this);
    if (const gchar* nom = app_indicator_get_id(APP_INDICATOR(i.indicateur)))
        suivre_activations({}, nom, false);
    app_indicator_set_status(APP_INDICATOR(i.indicateur), APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(i.indicateur);
}

void BarreSysteme::sur_liaison(GObject* indicateur, gboolean liee, gpointer moi)
{
    auto* b = static_cast<BarreSysteme*>(moi);
    for (auto& [id, i] : b->icones_)
        if (i.indicateur == indicateur && liee)
            i.inscrite = true;
}

gboolean BarreSysteme::verifier(gpointer donnees)
{
    auto* v = static_cast<Verification*>(donnees);
    auto it = v->barre->icones_.find(v->id);
    if (it == v->barre->icones_.end() || it->second.indicateur != v->indicateur)
        return G_SOURCE_REMOVE;
    Indicateur& i = it->second;
    i.verification = 0;  // this source ends here
    if (i.inscrite || !hote_icones_present())
        return G_SOURCE_REMOVE;
    std::fprintf(stderr, "barre : l'hôte n'a pas pris l'icône %s, nouvel essai\n", v->id.c_str());
    Description d = std::move(i.description);
    const int essai = i.essai + 1;
    BarreSysteme* b = v->barre;
    const std::string id = v->id;
    b->jeter(i);
    b->icones_.erase(it);
    b->creer(id, std::move(d), essai);
    return G_SOURCE_REMOVE;
}

// Called on the main loop when a tray host owns its name (again).
void BarreSysteme::sur_hote(GDBusConnection*, const gchar*, const gchar*, gpointer moi)
{
    auto* b = static_cast<BarreSysteme*>(moi);
    auto attente = std::move(b->en_attente_);
    b->en_attente_.clear();
    for (auto& [id, d] : attente)
        b->creer(id, std::move(d));
}

std::expected<void, std::string> BarreSysteme::retirer(const std::string& id)
{
    if (en_attente_.erase(id))
        return {};
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    jeter(it->second);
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
    it->second.description.infobulle = texte;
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
    it->second.description.menu = menu;
    return {};
}

void BarreSysteme::element_change(const ElementMenu& element)
{
    if (element.id.empty())
        return;
    for (auto& [id, d] : en_attente_)
        if (ElementMenu* e = d.menu.trouver(element.id))
            *e = element;
    for (auto& [id, i] : icones_)
        if (ElementMenu* e = i.description.menu.trouver(element.id))
            *e = element;
}

void BarreSysteme::tout_retirer()
{
    en_attente_.clear();
    for (auto& [id, i] : icones_)
        jeter(i);
    icones_.clear();
}

} // namespace zizuze::cadre::gtk
