// Status-bar icons as StatusNotifierItems (libayatana-appindicator3). The library exports
// the item and its menu but not the item's Activate method, which tray hosts (Plasma, the
// GNOME extensions) call on a left click: a filter on the bus connection answers Activate
// for our items and hands it to the program as a left click, for icons whose menu is not
// the left click's (IconeBarre::menu_clic_gauche false); for the others the call goes on to
// the library, which refuses it, and hosts then show the menu. An icon posed while no tray
// host is on the session bus (at login the panel often comes after autostart programs) is
// kept, with its later tooltip and menu changes, and shown as soon as a host appears. An
// icon the host has not taken in a few seconds after it was posed is posed again: the
// indicator library can lose its registration when the host's name is seen before its
// own bus connection is ready, and would then never show.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "cadre/gtk/menus_gtk.hpp"
#include "cadre/menu.hpp"

namespace zizuze::cadre::gtk {

class BarreSysteme {
public:
    // `activation`: an icon's left click (Activate), called on the main thread with its id.
    BarreSysteme(Menus& menus, std::function<void(const std::string& id)> activation);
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
        bool menu_clic_gauche = true;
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
    struct Activations;
    void suivre_activations(const std::string& id, const std::string& nom, bool actif);
    void creer(const std::string& id, Description d, int essai = 0);
    void jeter(Indicateur& i);
    static void sur_hote(GDBusConnection*, const gchar*, const gchar*, gpointer moi);
    static void sur_liaison(GObject* indicateur, gboolean liee, gpointer moi);
    static gboolean verifier(gpointer verification);

    Menus& menus_;
    std::map<std::string, Indicateur, std::less<>> icones_;
    std::map<std::string, Description, std::less<>> en_attente_;
    guint surveillance_ = 0;
    std::function<void(const std::string&)> activation_;
    std::shared_ptr<Activations> activations_;
};

} // namespace zizuze::cadre::gtk
