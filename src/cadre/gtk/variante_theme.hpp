// The title-bar look of each window on X11: its own theme variant (the _GTK_THEME_VARIANT
// property that window managers read), so that two windows may differ. GTK's own dark
// preference is per screen and stays the user's.
#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "cadre/fenetre.hpp"

namespace zizuze::cadre::gtk {

// Light or dark forces the variant; none or system follows the user's preference. Kept on
// the window: applied again when it is realized or mapped and when the user's preference
// changes.
void poser_variante_theme(GtkWidget* fenetre, std::optional<Theme> theme);

} // namespace zizuze::cadre::gtk
