#include "demarrage/fin_de_session.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "demarrage/sortie_signal.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::demarrage {

namespace {

constexpr int DELAI_APPEL_MS = 3000;

std::mutex m;
std::optional<plateforme::Fil> fil;
GMainContext* contexte_fil = nullptr; // under m while the thread runs
GMainLoop* boucle = nullptr;          // under m while the thread runs
bool arret_demande = false;   // under m

void demande(const char* d_ou)
{
    std::fprintf(stderr, "fin de session annoncée (%s)\n", d_ou);
    std::fflush(stderr);
    demander_sortie_de_session();
}

// logind waits for a delay inhibitor's descriptor to close (our exit) before shutting down.
int inhibiteur_arret(GDBusConnection* systeme)
{
    GError* e = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        systeme, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "shutdown", "Zizuze", "Enregistrement avant l'arrêt", "delay"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr, &fds, nullptr, &e);
    if (!r) {
        g_clear_error(&e);
        return -1;
    }
    gint32 indice = -1;
    g_variant_get(r, "(h)", &indice);
    g_variant_unref(r);
    const int fd = fds ? g_unix_fd_list_get(fds, indice, nullptr) : -1;
    if (fds)
        g_object_unref(fds);
    return fd;
}

void sur_arret_systeme(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p, gpointer)
{
    gboolean avant = FALSE;
    g_variant_get(p, "(b)", &avant);
    if (avant)
        demande("logind");
}

struct Client {
    GDBusConnection* session = nullptr;
    std::string chemin;
};

void repondre_fin(const Client& c)
{
    g_dbus_connection_call(c.session, "org.gnome.SessionManager", c.chemin.c_str(),
                           "org.gnome.SessionManager.ClientPrivate", "EndSessionResponse",
                           g_variant_new("(bs)", TRUE, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr,
                           nullptr, nullptr);
}

void sur_client(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                gpointer donnees)
{
    const auto& c = *static_cast<Client*>(donnees);
    const std::string s = signal;
    if (s == "QueryEndSession") {
        // Nothing to keep the session for: unsaved documents keep their drafts.
        repondre_fin(c);
    } else if (s == "EndSession") {
        demande("gestionnaire de session");
        repondre_fin(c);
    } else if (s == "Stop") {
        demande("gestionnaire de session");
    }
}

void corps()
{
    GMainContext* contexte = g_main_context_new();
    g_main_context_push_thread_default(contexte);
    GMainLoop* b = g_main_loop_new(contexte, FALSE);
    {
        std::lock_guard l(m);
        if (arret_demande) {
            g_main_loop_unref(b);
            g_main_context_pop_thread_default(contexte);
            g_main_context_unref(contexte);
            return;
        }
        boucle = b;
        contexte_fil = contexte;
    }

    GError* e = nullptr;
    int inhibiteur = -1;
    guint abonnement_systeme = 0;
    GDBusConnection* systeme = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &e);
    g_clear_error(&e);
    if (systeme) {
        abonnement_systeme = g_dbus_connection_signal_subscribe(
            systeme, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, sur_arret_systeme, nullptr, nullptr);
        inhibiteur = inhibiteur_arret(systeme);
    }

    Client client;
    guint abonnement_client = 0;
    client.session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (client.session) {
        const char* lancement = std::getenv("DESKTOP_AUTOSTART_ID");
        GVariant* r = g_dbus_connection_call_sync(
            client.session, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
            "RegisterClient", g_variant_new("(ss)", "com.brenza.desktop", lancement ? lancement : ""),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, DELAI_APPEL_MS, nullptr, &e);
        if (r) {
            const gchar* chemin = nullptr;
            g_variant_get(r, "(&o)", &chemin);
            client.chemin = chemin;
            g_variant_unref(r);
            abonnement_client = g_dbus_connection_signal_subscribe(
                client.session, "org.gnome.SessionManager", "org.gnome.SessionManager.ClientPrivate", nullptr,
                client.chemin.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, sur_client, &client, nullptr);
        } else {
            // No session manager of that kind: logind and the signals remain.
            g_clear_error(&e);
        }
    } else {
        g_clear_error(&e);
    }

    g_main_loop_run(b);

    {
        std::lock_guard l(m);
        boucle = nullptr;
        contexte_fil = nullptr;
    }
    if (abonnement_client)
        g_dbus_connection_signal_unsubscribe(client.session, abonnement_client);
    if (client.session)
        g_object_unref(client.session);
    if (abonnement_systeme)
        g_dbus_connection_signal_unsubscribe(systeme, abonnement_systeme);
    if (systeme)
        g_object_unref(systeme);
    // Handled in the loop just run: nothing of ours is called after this.
    while (g_main_context_iteration(contexte, FALSE)) {
    }
    // The inhibitor stays held until the process ends: the quit may still be running.
    (void)inhibiteur;
    g_main_loop_unref(b);
    g_main_context_pop_thread_default(contexte);
    g_main_context_unref(contexte);
}

} // namespace

void guetter_fin_de_session()
{
    std::lock_guard l(m);
    if (fil || arret_demande)
        return;
    auto f = plateforme::Fil::lancer("fin-de-session", corps);
    if (!f) {
        std::fprintf(stderr, "fin de session non surveillée : %s\n", f.error().c_str());
        return;
    }
    fil = std::move(*f);
}

void finir_guet_fin_de_session()
{
    std::optional<plateforme::Fil> f;
    {
        std::lock_guard l(m);
        arret_demande = true;
        // Queued to the thread's loop: a quit posted before the loop runs is not lost.
        if (contexte_fil) {
            GSource* source = g_idle_source_new();
            g_source_set_callback(
                source,
                [](gpointer b) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(b));
                    return G_SOURCE_REMOVE;
                },
                g_main_loop_ref(boucle), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
            g_source_attach(source, contexte_fil);
            g_source_unref(source);
        }
        f = std::move(fil);
        fil.reset();
    }
    if (f)
        f->joindre();
}

} // namespace zizuze::demarrage
