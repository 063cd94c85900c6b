#include "cadre/gtk/entree_dock.hpp"

#include "plateforme/erreur_gio.hpp"

#include <cstdio>

namespace zizuze::cadre::gtk {

namespace {

constexpr const char* INTERFACE = "com.canonical.Unity.LauncherEntry";
constexpr const char* XML = "<node><interface name='com.canonical.Unity.LauncherEntry'>"
                            "<method name='Query'><arg type='a{sv}' name='properties' direction='out'/></method>"
                            "<signal name='Update'><arg type='s' name='app_uri'/>"
                            "<arg type='a{sv}' name='properties'/></signal>"
                            "</interface></node>";

// The object path docks expect: one per entry, from a hash of its URI.
std::string chemin_pour(const std::string& uri)
{
    return "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(uri.c_str()));
}

} // namespace

EntreeDock::EntreeDock(std::string entree)
    : uri_("application://" + entree + ".desktop"), chemin_(chemin_pour(uri_))
{
}

// The bus is reached at the first change only: a program that never counts anything never
// connects (nor starts a bus of its own).
void EntreeDock::publier()
{
    if (publiee_)
        return;
    publiee_ = true;
    GError* e = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus_) {
        // No session bus: no dock to tell either.
        g_clear_error(&e);
        return;
    }
    static GDBusNodeInfo* noeud = g_dbus_node_info_new_for_xml(XML, nullptr);
    static const GDBusInterfaceVTable table{&EntreeDock::sur_appel, nullptr, nullptr, {}};
    objet_ = g_dbus_connection_register_object(bus_, chemin_.c_str(), noeud->interfaces[0], &table, this, nullptr, &e);
    if (!objet_) {
        std::fprintf(stderr, "dock : entrée non publiée : %s\n", plateforme::texte_erreur_gio(e, "?").c_str());
        g_clear_error(&e);
    }
}

EntreeDock::~EntreeDock()
{
    if (bus_ && objet_)
        g_dbus_connection_unregister_object(bus_, objet_);
    if (bus_)
        g_object_unref(bus_);
}

GVariant* EntreeDock::proprietes() const
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "count", g_variant_new_int64(compte_));
    g_variant_builder_add(&b, "{sv}", "count-visible", g_variant_new_boolean(visible_));
    g_variant_builder_add(&b, "{sv}", "urgent", g_variant_new_boolean(urgent_));
    return g_variant_builder_end(&b);
}

void EntreeDock::envoyer()
{
    publier();
    if (!bus_)
        return;
    g_dbus_connection_emit_signal(bus_, nullptr, chemin_.c_str(), INTERFACE, "Update",
                                  g_variant_new("(s@a{sv})", uri_.c_str(), proprietes()), nullptr);
}

void EntreeDock::compte(std::optional<std::int64_t> nombre)
{
    const bool visible = nombre && *nombre != 0;
    const std::int64_t n = visible ? *nombre : 0;
    // Nothing left to read: nothing left to ask attention for either.
    const bool urgent = urgent_ && visible;
    if (visible == visible_ && n == compte_ && urgent == urgent_)
        return;
    visible_ = visible;
    compte_ = n;
    urgent_ = urgent;
    envoyer();
}

void EntreeDock::urgent(bool actif)
{
    if (actif == urgent_)
        return;
    urgent_ = actif;
    envoyer();
}

void EntreeDock::sur_appel(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer moi)
{
    auto* d = static_cast<EntreeDock*>(moi);
    if (g_strcmp0(methode, "Query") == 0)
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", d->proprietes()));
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", methode);
}

} // namespace zizuze::cadre::gtk
