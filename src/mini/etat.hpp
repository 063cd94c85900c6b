// Mini windows: at most one of each kind (care, agenda, list, notes), small site pages that
// may stay above every window. What is remembered across runs lives in
// "mini-fenetres.json", replaced whole on each change.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadre/application.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::mini {

struct SorteMini {
    const char* sorte;
    const char* label;
    double hauteur;
};

// In the order of the menu and of the windows' stacking.
inline constexpr std::array<SorteMini, 4> SORTES{{
    {"soin", "mini-soin", 230},
    {"agenda", "mini-agenda", 250},
    {"liste", "mini-liste", 330},
    {"notes", "mini-notes", 270},
}};
inline constexpr double MINI_LARGEUR = 320;
inline constexpr const char* NOM_FICHIER_MINI = "mini-fenetres.json";
inline constexpr const char* ID_PREMIER_PLAN = "mini-premier-plan";

struct MiniFenetres {
    std::vector<std::string> ouvertes;
    std::optional<std::string> liste;
    bool premier_plan = true;
    bool operator==(const MiniFenetres&) const = default;
};

struct EtatMini {
    plateforme::Verrou<MiniFenetres> fenetres;
    // (kind, id of its check item in the tray menu), in the kinds' order.
    plateforme::Verrou<std::vector<std::pair<std::string, std::string>>> entrees_menu;
    plateforme::Verrou<std::optional<std::string>> case_premier_plan;
};

std::optional<std::filesystem::path> chemin_mini_fenetres();
MiniFenetres lire_mini_fenetres(std::string_view texte);
// Why the text is not a mini windows file (not UTF-8, not a JSON object), or none: such a file
// is set aside when it is loaded.
std::optional<std::string> mini_fenetres_abime(std::string_view texte);
// {"liste":…,"ouvertes":[…],"premierPlan":…}, compact.
std::string texte_mini_fenetres(const MiniFenetres& m);
MiniFenetres mini_charger_etat();
// Failures are ignored.
void mini_sauver(const MiniFenetres& m);

MiniFenetres mini_copie_etat(const cadre::Application& appli);
double mini_hauteur(std::string_view sorte);
std::optional<std::string> mini_sorte_du_libelle(std::string_view label);
std::expected<std::string, std::string> mini_sorte_appelante(std::string_view label);
void mini_menu_cocher(const cadre::Application& appli, std::string_view sorte, bool coche);
// The kind's window is no longer open: the file and the tray's check mark follow.
void mini_oublier(const cadre::Application& appli, std::string_view sorte);
// Each tray build: reloads the file, sets the check marks, installs or refreshes the state.
void mini_installer(const cadre::Application& appli, std::vector<std::pair<std::string, std::string>> entrees,
                    std::string case_premier_plan);

} // namespace zizuze::mini
