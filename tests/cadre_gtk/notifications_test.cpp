// Desktop notifications against a stand-in notification server on a private session bus:
// the body is shown as the text it is, and a closed notification frees its tag.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "cadre/gtk/dialogues_gtk.hpp"

namespace {

using zizuze::cadre::Notification;
using zizuze::cadre::gtk::Notifications;

constexpr const char* CHEMIN = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";

constexpr const char* DESCRIPTION = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>)";

struct Recue {
    guint32 remplace;
    std::string titre;
    std::string corps;
};

// Answers on its own connection and thread, so the client's blocking calls get through.
class ServeurNotifications {
public:
    ServeurNotifications()
    {
        std::promise<bool> pret;
        auto futur = pret.get_future();
        fil_ = std::thread([this, &pret] { tourner(pret); });
        EXPECT_TRUE(futur.get()) << "serveur de notifications non enregistré";
    }
    ~ServeurNotifications()
    {
        g_main_loop_quit(boucle_);
        fil_.join();
    }

    std::vector<Recue> recues()
    {
        std::lock_guard l(m_);
        return recues_;
    }

    void fermer(guint32 id)
    {
        g_dbus_connection_emit_signal(connexion_, nullptr, CHEMIN, INTERFACE, "NotificationClosed",
                                      g_variant_new("(uu)", id, 2u), nullptr);
        g_dbus_connection_flush_sync(connexion_, nullptr, nullptr);
    }

private:
    void tourner(std::promise<bool>& pret)
    {
        GMainContext* contexte = g_main_context_new();
        g_main_context_push_thread_default(contexte);
        boucle_ = g_main_loop_new(contexte, FALSE);
        gchar* adresse = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connexion_ = g_dbus_connection_new_for_address_sync(
            adresse, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(adresse);
        GDBusNodeInfo* noeud = g_dbus_node_info_new_for_xml(DESCRIPTION, nullptr);
        static const GDBusInterfaceVTable table{appel, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connexion_, CHEMIN, noeud->interfaces[0], &table, this, nullptr, nullptr);
        GVariant* r = g_dbus_connection_call_sync(connexion_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", INTERFACE, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 reponse = 0;
        if (r) {
            g_variant_get(r, "(u)", &reponse);
            g_variant_unref(r);
        }
        pret.set_value(reponse == 1);
        g_main_loop_run(boucle_);
        g_dbus_node_info_unref(noeud);
        g_object_unref(connexion_);
        g_main_loop_unref(boucle_);
        g_main_context_pop_thread_default(contexte);
        g_main_context_unref(contexte);
    }

    static void appel(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode,
                      GVariant* parametres, GDBusMethodInvocation* invocation, gpointer donnee)
    {
        auto* moi = static_cast<ServeurNotifications*>(donnee);
        std::string m = methode;
        if (m == "GetCapabilities") {
            const gchar* capacites[] = {"body", "body-markup", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capacites));
        } else if (m == "Notify") {
            const gchar *nom, *icone, *titre, *corps;
            guint32 remplace;
            g_variant_get(parametres, "(&su&s&s&s@as@a{sv}i)", &nom, &remplace, &icone, &titre, &corps, nullptr,
                          nullptr, nullptr);
            guint32 id;
            {
                std::lock_guard l(moi->m_);
                moi->recues_.push_back({remplace, titre, corps});
                id = remplace ? remplace : ++moi->dernier_;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        } else if (m == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "essai", "zizuze", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    std::thread fil_;
    GMainLoop* boucle_ = nullptr;
    GDBusConnection* connexion_ = nullptr;
    std::mutex m_;
    std::vector<Recue> recues_;
    guint32 dernier_ = 0;
};

// Runs what the session bus delivered to this thread so far: a blocking call to the server
// returns only after the signals it sent before.
void recevoir()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, INTERFACE, CHEMIN, INTERFACE, "GetServerInformation", nullptr,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r)
        g_variant_unref(r);
    g_object_unref(bus);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(Notifications, CorpsEchappeEtEtiquetteLibereeALaFermeture)
{
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "pas de bus de session";
    ServeurNotifications serveur;
    {
        Notifications n;
        ASSERT_TRUE(n.montrer(Notification{"A & B", "<b>gras</b> & 1 < 2", "fil", false}));
        ASSERT_TRUE(n.montrer(Notification{"Suite", "deux", "fil", false}));
        auto r = serveur.recues();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].titre, "A & B");
        EXPECT_EQ(r[0].corps, "&lt;b&gt;gras&lt;/b&gt; &amp; 1 &lt; 2");
        EXPECT_EQ(r[0].remplace, 0u);
        EXPECT_EQ(r[1].remplace, 1u) << "même étiquette : la notification est remplacée";

        ASSERT_TRUE(n.montrer(Notification{"Autre", "trois", "autre", false}));
        EXPECT_EQ(n.etiquettes(), 2u);

        serveur.fermer(1);
        recevoir();
        EXPECT_EQ(n.etiquettes(), 1u) << "fermée, la notification n'est plus retenue";
        ASSERT_TRUE(n.montrer(Notification{"Nouvelle", "quatre", "fil", false}));
        r = serveur.recues();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[3].remplace, 0u);
        EXPECT_EQ(n.etiquettes(), 2u);
    }
}

} // namespace
