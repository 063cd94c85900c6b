// Status-bar icons as StatusNotifierItems (libayatana-appindicator3). Such indicators only
// ever show their menu: the panel reports no left click, double click or hover to the
// program, so IconeBarre::sur_icone is never called on Linux. An icon posed while no tray
// host is on the session bus (at login the panel often comes after autostart programs) is
// kept, with its later tooltip and menu changes, and shown as soon as a host appears.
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
    // Posed menus follow through Menus; the model of a waiting icon is updated here.
    void element_change(const ElementMenu& element);
    void tout_retirer();

private:
    struct Indicateur {
        GObject* indicateur = nullptr;
        GtkWidget* menu = nullptr;
    };
    // What a waiting icon needs once a host appears (no handler: they may hold the application).
    struct Attente {
        std::string dossier_image;
        std::string nom_image;
        std::string infobulle;
        Menu menu;
    };
    void creer(const std::string& id, const Attente& a);
    static void sur_hote(GDBusConnection*, const gchar*, const gchar*, gpointer moi);

    Menus& menus_;
    std::map<std::string, Indicateur, std::less<>> icones_;
    std::map<std::string, Attente, std::less<>> en_attente_;
    guint surveillance_ = 0;
};

} // namespace zizuze::cadre::gtk
