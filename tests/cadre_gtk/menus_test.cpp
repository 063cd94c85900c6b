// Shortcut texts of the menu model turned into GTK accelerators.
#include <gtest/gtest.h>

#include "cadre/gtk/menus_gtk.hpp"

namespace {

TEST(MenusGtk, Raccourcis)
{
    struct Cas {
        const char* texte;
        const char* attendu;
    } cas[] = {
        {"CmdOrCtrl+P", "<Primary>p"},        {"CmdOrCtrl+Q", "<Primary>q"},
        {"CmdOrCtrl+Shift+Z", "<Primary><Shift>z"}, {"Alt+F4", "<Alt>F4"},
        {"Ctrl++", "<Primary>plus"},          {"CommandOrControl+W", "<Primary>w"},
        {"", ""},                             {"Hyper+P", ""},
        {"CmdOrCtrl+Touche", ""},
    };
    for (auto& c : cas)
        EXPECT_EQ(zizuze::cadre::gtk::accelerateur_gtk(c.texte), c.attendu) << c.texte;
}

} // namespace
