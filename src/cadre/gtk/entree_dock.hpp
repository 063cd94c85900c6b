// The dock count and attention of the program's desktop entry, as docks and task bars read
// them (Ubuntu Dock, Dash to Dock, Plasma, Plank, Latte): the signal Update of
// com.canonical.Unity.LauncherEntry on the session bus, for "application://<entry>.desktop".
// The last state is also answered to a dock that asks (Query) after starting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gio/gio.h>

namespace zizuze::cadre::gtk {

class EntreeDock {
public:
    // `entree`: the desktop file id without ".desktop".
    explicit EntreeDock(std::string entree);
    ~EntreeDock();
    EntreeDock(const EntreeDock&) = delete;
    EntreeDock& operator=(const EntreeDock&) = delete;

    // Shown when present and not 0, hidden otherwise.
    void compte(std::optional<std::int64_t> nombre);
    void urgent(bool actif);
    const std::string& uri() const { return uri_; }

private:
    GVariant* proprietes() const; // floating a{sv}
    void publier();
    void envoyer();
    static void sur_appel(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer moi);

    std::string uri_;
    std::string chemin_;
    GDBusConnection* bus_ = nullptr;
    guint objet_ = 0;
    bool publiee_ = false;
    std::int64_t compte_ = 0;
    bool visible_ = false;
    bool urgent_ = false;
};

} // namespace zizuze::cadre::gtk
