// The windows' light, dark or system appearance, remembered from the main window's page
// in "barre-theme.txt" ("<theme> <#rrggbb or -> <#rrggbb or ->").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::appli {

using Couleur = std::array<std::uint8_t, 3>;

struct BarreTheme {
    cadre::Theme theme = cadre::Theme::systeme;
    std::optional<Couleur> fond;
    std::optional<Couleur> texte;
    bool operator==(const BarreTheme&) const = default;
};

// "#" and 3 or 6 hexadecimal digits, white space around allowed.
std::optional<Couleur> couleur_hex(std::string_view texte);
std::optional<BarreTheme> lire_barre_theme(std::string_view texte);
std::string ecrire_barre_theme(const BarreTheme& b);

// "barre-theme.txt" in the framework's application data folder.
std::optional<std::filesystem::path> chemin_barre_theme();

// The recorded theme; none without a valid file. Handed to the framework, through which the
// modules give their new windows the recorded appearance.
std::optional<cadre::Theme> theme_enregistre();

// Gives a new window the recorded appearance; without a valid file nothing changes.
void appliquer_barre_theme(const cadre::Fenetre& fenetre);

// The forced appearance of a theme (none for the system's).
std::optional<cadre::Theme> theme_force(cadre::Theme t);

} // namespace zizuze::appli
