// GTK menus drawn from the core's menu model: the application's menu bar (with its
// shortcuts) and the status-bar icon's menu. Entries are found again by id when the model
// changes (ticked, enabled, text).
#pragma once

#include <functional>
#include <map>
#include <string>

#include <gtk/gtk.h>

#include "cadre/menu.hpp"

namespace zizuze::cadre::gtk {

// "CmdOrCtrl+Shift+P" -> "<Primary><Shift>p"; empty when the text names no key.
std::string accelerateur_gtk(const std::string& raccourci);

class Menus {
public:
    explicit Menus(std::function<void(const std::string& id)> clic);
    ~Menus();

    GtkWidget* construire_barre(const Menu& menu, GtkAccelGroup* raccourcis);
    GtkWidget* construire_menu(const Menu& menu);
    void element_change(const ElementMenu& element);
    void oublier_barres() {}

private:
    void remplir(GtkMenuShell* shell, const std::vector<ElementMenu>& elements, GtkAccelGroup* raccourcis);
    GtkWidget* entree(const ElementMenu& e, GtkAccelGroup* raccourcis);
    static void sur_activation(GtkMenuItem* item, gpointer moi);
    static void sur_destruction(GtkWidget* w, gpointer moi);

    std::function<void(const std::string&)> clic_;
    std::multimap<std::string, GtkWidget*> entrees_;
    bool mise_a_jour_ = false;
};

} // namespace zizuze::cadre::gtk
