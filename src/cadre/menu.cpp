#include "cadre/menu.hpp"
#include "cadre/menu_fichier.hpp"

namespace zizuze::cadre {

ElementMenu ElementMenu::element(std::string id, std::string texte, bool actif, std::string raccourci)
{
    ElementMenu e;
    e.id = std::move(id);
    e.texte = std::move(texte);
    e.actif = actif;
    e.raccourci = std::move(raccourci);
    return e;
}

ElementMenu ElementMenu::case_a_cocher(std::string id, std::string texte, bool actif, bool coche)
{
    ElementMenu e = element(std::move(id), std::move(texte), actif);
    e.sorte = Sorte::coche;
    e.coche = coche;
    return e;
}

ElementMenu ElementMenu::separateur()
{
    ElementMenu e;
    e.sorte = Sorte::separateur;
    return e;
}

ElementMenu ElementMenu::sous_menu(std::string texte, std::vector<ElementMenu> enfants, std::string id)
{
    ElementMenu e;
    e.sorte = Sorte::sous_menu;
    e.id = std::move(id);
    e.texte = std::move(texte);
    e.enfants = std::move(enfants);
    return e;
}

namespace {

template <class E>
E* chercher(std::vector<E>& elements, const std::string& id)
{
    for (auto& e : elements) {
        if (!e.id.empty() && e.id == id)
            return &e;
        if (auto* trouve = chercher(e.enfants, id))
            return trouve;
    }
    return nullptr;
}

} // namespace

ElementMenu* Menu::trouver(const std::string& id)
{
    return chercher(elements, id);
}

const ElementMenu* Menu::trouver(const std::string& id) const
{
    return chercher(const_cast<std::vector<ElementMenu>&>(elements), id);
}

namespace {

struct TextesMenu {
    std::string_view langue, fichier, quitter, fermer;
};
constexpr TextesMenu TEXTES_MENU[] = {
    {"fr", "Fichier", "Quitter {}", "Fermer la fenêtre"},
    {"es", "Archivo", "Salir de {}", "Cerrar ventana"},
    {"de", "Datei", "{} beenden", "Fenster schließen"},
    {"it", "File", "Esci da {}", "Chiudi finestra"},
    {"en", "File", "Quit {}", "Close Window"},
};

const TextesMenu& textes_menu(std::string_view langue)
{
    for (const auto& x : TEXTES_MENU)
        if (x.langue == langue)
            return x;
    return TEXTES_MENU[4];
}

} // namespace

std::string_view titre_menu_fichier(std::string_view langue)
{
    return textes_menu(langue).fichier;
}

Menu menu_application_par_defaut(const std::string& nom_produit, std::string_view langue)
{
    const TextesMenu& t = textes_menu(langue);
    std::string quitter(t.quitter);
    quitter.replace(quitter.find("{}"), 2, nom_produit);
    Menu m;
    m.elements.push_back(ElementMenu::sous_menu(
        nom_produit, {ElementMenu::element("cadre:quitter", std::move(quitter), true, "CmdOrCtrl+Q")}));
    m.elements.push_back(ElementMenu::sous_menu(std::string(t.fichier),
                                                {ElementMenu::element("cadre:fermer-fenetre", std::string(t.fermer),
                                                                      true, "CmdOrCtrl+W")},
                                                std::string(ID_MENU_FICHIER)));
    return m;
}

} // namespace zizuze::cadre
