#include "cadre/gtk/menus_gtk.hpp"

#include <cctype>
#include <sstream>
#include <vector>

namespace zizuze::cadre::gtk {

namespace {

constexpr const char* CLE_ID = "zizuze-menu-id";

// The picture of an entry; none when its pixels do not match its size.
GtkWidget* image_entree(const Icone& icone)
{
    if (icone.largeur == 0 || icone.hauteur == 0 || icone.largeur > 256 || icone.hauteur > 256 ||
        icone.rgba.size() != std::size_t(icone.largeur) * icone.hauteur * 4)
        return nullptr;
    GBytes* octets = g_bytes_new(icone.rgba.data(), icone.rgba.size());
    GdkPixbuf* p = gdk_pixbuf_new_from_bytes(octets, GDK_COLORSPACE_RGB, TRUE, 8, int(icone.largeur),
                                             int(icone.hauteur), int(icone.largeur * 4));
    g_bytes_unref(octets);
    GtkWidget* image = gtk_image_new_from_pixbuf(p);
    g_object_unref(p);
    return image;
}

std::string minuscules(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string accelerateur_gtk(const std::string& raccourci)
{
    std::vector<std::string> parties;
    std::string courant;
    for (std::size_t i = 0; i < raccourci.size(); ++i) {
        // "Ctrl++" names the plus key.
        if (raccourci[i] == '+' && !courant.empty()) {
            parties.push_back(courant);
            courant.clear();
        } else {
            courant += raccourci[i];
        }
    }
    if (!courant.empty())
        parties.push_back(courant);
    if (parties.empty())
        return {};
    std::string mods;
    for (std::size_t i = 0; i + 1 < parties.size(); ++i) {
        std::string m = minuscules(parties[i]);
        if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control" || m == "cmd"
            || m == "command")
            mods += "<Primary>";
        else if (m == "shift")
            mods += "<Shift>";
        else if (m == "alt" || m == "option")
            mods += "<Alt>";
        else if (m == "super" || m == "meta")
            mods += "<Super>";
        else
            return {};
    }
    std::string cle = parties.back();
    if (cle == "+")
        cle = "plus";
    else if (cle.size() == 1)
        cle = minuscules(cle);
    else if (minuscules(cle) == "plus")
        cle = "plus";
    std::string r = mods + cle;
    guint k = 0;
    GdkModifierType mo{};
    gtk_accelerator_parse(r.c_str(), &k, &mo);
    return k ? r : std::string();
}

Menus::Menus(std::function<void(const std::string& id)> clic) : clic_(std::move(clic)) {}

Menus::~Menus()
{
    for (auto& [id, w] : entrees_)
        g_signal_handlers_disconnect_by_data(w, this);
}

GtkWidget* Menus::construire_barre(const Menu& menu, GtkAccelGroup* raccourcis)
{
    GtkWidget* barre = gtk_menu_bar_new();
    remplir(GTK_MENU_SHELL(barre), menu.elements, raccourcis);
    return barre;
}

GtkWidget* Menus::construire_menu(const Menu& menu)
{
    GtkWidget* m = gtk_menu_new();
    remplir(GTK_MENU_SHELL(m), menu.elements, nullptr);
    gtk_widget_show_all(m);
    return m;
}

void Menus::remplir(GtkMenuShell* shell, const std::vector<ElementMenu>& elements, GtkAccelGroup* raccourcis)
{
    for (const auto& e : elements)
        gtk_menu_shell_append(shell, entree(e, raccourcis));
}

GtkWidget* Menus::entree(const ElementMenu& e, GtkAccelGroup* raccourcis)
{
    GtkWidget* w = nullptr;
    switch (e.sorte) {
    case ElementMenu::Sorte::separateur:
        return gtk_separator_menu_item_new();
    case ElementMenu::Sorte::coche:
        w = gtk_check_menu_item_new_with_label(e.texte.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), e.coche);
        break;
    case ElementMenu::Sorte::sous_menu: {
        w = gtk_menu_item_new_with_label(e.texte.c_str());
        GtkWidget* sous = gtk_menu_new();
        if (raccourcis)
            gtk_menu_set_accel_group(GTK_MENU(sous), raccourcis);
        remplir(GTK_MENU_SHELL(sous), e.enfants, raccourcis);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sous);
        break;
    }
    case ElementMenu::Sorte::element:
        if (GtkWidget* image = e.icone ? image_entree(*e.icone) : nullptr) {
            // The image menu item is deprecated in GTK 3, but it is the entry whose picture the
            // tray's exported menu carries.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            w = gtk_image_menu_item_new_with_label(e.texte.c_str());
            gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(w), image);
            gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(w), TRUE);
            G_GNUC_END_IGNORE_DEPRECATIONS
        } else {
            w = gtk_menu_item_new_with_label(e.texte.c_str());
        }
        break;
    }
    gtk_widget_set_sensitive(w, e.actif);
    if (!e.id.empty()) {
        g_object_set_data_full(G_OBJECT(w), CLE_ID, g_strdup(e.id.c_str()), g_free);
        entrees_.emplace(e.id, w);
        g_signal_connect(w, "destroy", G_CALLBACK(sur_destruction), this);
        if (e.sorte != ElementMenu::Sorte::sous_menu)
            g_signal_connect(w, "activate", G_CALLBACK(sur_activation), this);
    }
    if (raccourcis && !e.raccourci.empty()) {
        std::string acc = accelerateur_gtk(e.raccourci);
        guint cle = 0;
        GdkModifierType mods{};
        if (!acc.empty())
            gtk_accelerator_parse(acc.c_str(), &cle, &mods);
        if (cle)
            gtk_widget_add_accelerator(w, "activate", raccourcis, cle, mods, GTK_ACCEL_VISIBLE);
    }
    return w;
}

void Menus::element_change(const ElementMenu& e)
{
    mise_a_jour_ = true;
    auto [debut, fin] = entrees_.equal_range(e.id);
    for (auto it = debut; it != fin; ++it) {
        GtkWidget* w = it->second;
        gtk_widget_set_sensitive(w, e.actif);
        gtk_menu_item_set_label(GTK_MENU_ITEM(w), e.texte.c_str());
        if (GTK_IS_CHECK_MENU_ITEM(w))
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), e.coche);
    }
    mise_a_jour_ = false;
}

void Menus::sur_activation(GtkMenuItem* item, gpointer moi)
{
    auto* m = static_cast<Menus*>(moi);
    if (m->mise_a_jour_)
        return;
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), CLE_ID));
    if (id && m->clic_)
        m->clic_(id);
}

void Menus::sur_destruction(GtkWidget* w, gpointer moi)
{
    auto* m = static_cast<Menus*>(moi);
    for (auto it = m->entrees_.begin(); it != m->entrees_.end();)
        it = it->second == w ? m->entrees_.erase(it) : std::next(it);
}

} // namespace zizuze::cadre::gtk
