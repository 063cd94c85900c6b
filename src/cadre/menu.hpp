// Menus and status-bar icons as a model; the backend draws them and reports clicks by id.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/contexte.hpp"

namespace zizuze::cadre {

class Application;

struct ElementMenu {
    enum class Sorte { element, coche, separateur, sous_menu };
    Sorte sorte = Sorte::element;
    std::string id;       // empty for separators and untitled entries
    std::string texte;
    bool actif = true;
    bool coche = false;
    std::string raccourci; // "CmdOrCtrl+P"; empty for none
    std::optional<Icone> icone; // a small picture before the text (a tray menu carries it as PNG)
    std::vector<ElementMenu> enfants;

    static ElementMenu element(std::string id, std::string texte, bool actif = true, std::string raccourci = {});
    static ElementMenu case_a_cocher(std::string id, std::string texte, bool actif, bool coche);
    static ElementMenu separateur();
    static ElementMenu sous_menu(std::string texte, std::vector<ElementMenu> enfants, std::string id = {});
};

struct Menu {
    std::vector<ElementMenu> elements;

    // The entry with this id, searched depth first; nullptr when none.
    ElementMenu* trouver(const std::string& id);
    const ElementMenu* trouver(const std::string& id) const;
};

// What the backend reports for a status-bar icon.
struct EvenementIcone {
    enum class Sorte { clic, double_clic, entree, deplacement, sortie };
    enum class Bouton { gauche, droit, milieu };
    enum class Etat { appuye, relache };
    Sorte sorte = Sorte::clic;
    Bouton bouton = Bouton::gauche;
    Etat etat = Etat::relache;
};

struct IconeBarre {
    std::string id;
    Icone image;
    std::string infobulle;
    Menu menu;
    bool menu_clic_gauche = true;
    std::function<void(Application&, const std::string& id_element)> sur_menu;
    std::function<void(Application&, const EvenementIcone&)> sur_icone;
};

// The application menu the framework puts in place when none was set, in the interface
// language `langue` ("fr", "en", "es", "de", "it"; English for any other).
Menu menu_application_par_defaut(const std::string& nom_produit, std::string_view langue = "en");

} // namespace zizuze::cadre
