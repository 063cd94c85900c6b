#include "cadre/theme_enregistre.hpp"

#include <atomic>

#include "cadre/interfaces.hpp"

namespace zizuze::cadre {

namespace {

std::atomic<LecteurTheme> lecteur_theme{nullptr}; // a plain pointer: nothing to destroy

const InterfaceAttendue attendue{"cadre::LecteurTheme"};

} // namespace

void installer_theme_enregistre(LecteurTheme lecteur)
{
    interface_remise("cadre::LecteurTheme", {{"lecteur", lecteur != nullptr}});
    lecteur_theme = lecteur;
}

std::optional<Theme> theme_enregistre()
{
    auto lecteur = lecteur_theme.load();
    return lecteur ? lecteur() : std::nullopt;
}

void appliquer_theme_enregistre(const Fenetre& fenetre)
{
    auto t = theme_enregistre();
    if (!t)
        return;
    // The system's appearance is no forced one.
    (void)fenetre.theme(*t == Theme::systeme ? std::nullopt : t);
}

} // namespace zizuze::cadre
