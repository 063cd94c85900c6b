#include "veille/inhibiteurs.hpp"

#include "plateforme/erreur_gio.hpp"

#include <mutex>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace zizuze::veille {

namespace {

// A D-Bus call never holds the keep-awake lock for long.
constexpr int DELAI_APPEL_MS = 3000;

std::string texte_erreur(GError* e)
{
    return plateforme::texte_erreur_gio_liberee(e);
}

class InhibiteursDbus final : public Inhibiteurs {
public:
    ~InhibiteursDbus() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (session_)
            g_object_unref(session_);
    }

    std::expected<void, std::string> prendre(Inhibiteur sorte, std::string_view pourquoi) override
    {
        std::lock_guard l(m_);
        int& n = compte_[indice(sorte)];
        if (n > 0) {
            ++n;
            return {};
        }
        auto r = sorte == Inhibiteur::systeme ? prendre_logind(pourquoi) : prendre_ecran(pourquoi);
        if (r)
            n = 1;
        return r;
    }

    void rendre(Inhibiteur sorte) override
    {
        std::lock_guard l(m_);
        int& n = compte_[indice(sorte)];
        if (n == 0 || --n > 0)
            return;
        if (sorte == Inhibiteur::systeme) {
            // logind ends the inhibitor when its descriptor closes.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        GVariant* r = g_dbus_connection_call_sync(session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                  "org.freedesktop.ScreenSaver", "UnInhibit",
                                                  g_variant_new("(u)", cookie_), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  DELAI_APPEL_MS, nullptr, nullptr);
        if (r)
            g_variant_unref(r);
        // The screensaver also drops a cookie whose connection goes away.
        g_object_unref(session_);
        session_ = nullptr;
    }

private:
    static int indice(Inhibiteur s) { return s == Inhibiteur::systeme ? 0 : 1; }

    std::expected<void, std::string> prendre_logind(std::string_view pourquoi)
    {
        GError* e = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &e);
        if (!bus)
            return std::unexpected(texte_erreur(e));
        std::string raison(pourquoi);
        GUnixFDList* fds = nullptr;
        GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
            bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
            g_variant_new("(ssss)", "sleep:idle", "Zizuze", raison.c_str(), "block"), G_VARIANT_TYPE("(h)"),
            G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr, &fds, nullptr, &e);
        g_object_unref(bus);
        if (!r)
            return std::unexpected(texte_erreur(e));
        gint32 indice = -1;
        g_variant_get(r, "(h)", &indice);
        g_variant_unref(r);
        int fd = fds ? g_unix_fd_list_get(fds, indice, &e) : -1;
        if (fds)
            g_object_unref(fds);
        if (fd < 0)
            return std::unexpected(e ? texte_erreur(e) : std::string("descripteur absent de la réponse"));
        fd_ = fd;
        return {};
    }

    std::expected<void, std::string> prendre_ecran(std::string_view pourquoi)
    {
        GError* e = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
        if (!bus)
            return std::unexpected(texte_erreur(e));
        std::string raison(pourquoi);
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                  "org.freedesktop.ScreenSaver", "Inhibit",
                                                  g_variant_new("(ss)", "Zizuze", raison.c_str()),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS,
                                                  nullptr, &e);
        if (!r) {
            g_object_unref(bus);
            return std::unexpected(texte_erreur(e));
        }
        g_variant_get(r, "(u)", &cookie_);
        g_variant_unref(r);
        // The connection stays ours while the cookie is held.
        session_ = bus;
        return {};
    }

    std::mutex m_;
    int compte_[2] = {0, 0};
    int fd_ = -1;
    guint32 cookie_ = 0;
    GDBusConnection* session_ = nullptr;
};

} // namespace

std::shared_ptr<Inhibiteurs> inhibiteurs_dbus()
{
    return std::make_shared<InhibiteursDbus>();
}

} // namespace zizuze::veille
