// Status-bar icons as StatusNotifierItems (libayatana-appindicator3). Such indicators only
// ever show their menu: the panel reports no left click, double click or hover to the
// program, so IconeBarre::sur_icone is never called on Linux. An icon posed while no tray
// host is on the session bus (at login the panel often comes after autostart programs) is
// kept, with its later tooltip and menu changes, and shown as soon as a host appears. An
// icon the host has not taken in a few seconds after it was posed is posed again: the
// indicator library can lose its registration when the host's name is seen before its
// own bus connection is ready, and would then never show.
#pragma once

#include <expected>
#include <map>
#include <string>

#include <gtk/gtk.h>

#include "cadre/gtk/menus_gtk.hpp"
#include "cadre/menu.hpp"

namespace zizuze::cadre::gtk {

class BarreSysteme {
public:
    explicit BarreSysteme(Menus& menus) : menus_(menus) {}
    ~BarreSysteme();
    BarreSysteme(const BarreSysteme&) = delete;
    BarreSysteme& operator=(const BarreSysteme&) = delete;

    std::expected<void, std::string> poser(const IconeBarre& icone);
    std::expected<void, std::string> retirer(const std::string& id);
    std::expected<void, std::string> infobulle(const std::string& id, const std::string& texte);
    std::expected<void, std::string> menu_change(const std::string& id, const Menu& menu);
    // Posed menus follow through Menus; the models kept here follow too.
    void element_change(const ElementMenu& element);
    void tout_retirer();

private:
    // What an icon is made from: kept current so that it can be posed once a host appears,
    // or posed again (no handler: they may hold the application).
    struct Description {
        std::string dossier_image;
        std::string nom_image;
        std::string infobulle;
        Menu menu;
    };
    struct Indicateur {
        GObject* indicateur = nullptr;
        GtkWidget* menu = nullptr;
        Description description;
        int essai = 0;           // how many times it was posed again
        bool inscrite = false;   // the host took it in
        guint verification = 0;  // timer checking that it did
    };
    struct Verification;
    void creer(const std::string& id, Description d, int essai = 0);
    void jeter(Indicateur& i);
    static void sur_hote(GDBusConnection*, const gchar*, const gchar*, gpointer moi);
    static void sur_liaison(GObject* indicateur, gboolean liee, gpointer moi);
    static gboolean verifier(gpointer verification);

    Menus& menus_;
    std::map<std::string, Indicateur, std::less<>> icones_;
    std::map<std::string, Description, std::less<>> en_attente_;
    guint surveillance_ = 0;
};

} // namespace zizuze::cadre::gtk
