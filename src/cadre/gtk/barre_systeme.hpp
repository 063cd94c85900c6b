// Status-bar icons as StatusNotifierItems (libayatana-appindicator3). Such indicators only
// ever show their menu: the panel reports no left click, double click or hover to the
// program, so IconeBarre::sur_icone is never called on Linux.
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
    ~BarreSysteme() { tout_retirer(); }

    std::expected<void, std::string> poser(const IconeBarre& icone);
    std::expected<void, std::string> retirer(const std::string& id);
    std::expected<void, std::string> infobulle(const std::string& id, const std::string& texte);
    std::expected<void, std::string> menu_change(const std::string& id, const Menu& menu);
    void element_change(const ElementMenu&) {} // the menus follow through Menus
    void tout_retirer();

private:
    struct Indicateur {
        GObject* indicateur = nullptr;
        GtkWidget* menu = nullptr;
    };
    Menus& menus_;
    std::map<std::string, Indicateur, std::less<>> icones_;
};

} // namespace zizuze::cadre::gtk
