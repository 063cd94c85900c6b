#include "cadre/menu.hpp"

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

Menu menu_application_par_defaut(const std::string& nom_produit, std::string_view langue)
{
    // The file menu keeps the two titles the print item looks for ("Fichier", else "File").
    struct Textes {
        std::string_view langue, fichier, quitter, fermer;
    };
    static constexpr Textes TEXTES[] = {
        {"fr", "Fichier", "Quitter {}", "Fermer la fenêtre"},
        {"es", "File", "Salir de {}", "Cerrar ventana"},
        {"de", "File", "{} beenden", "Fenster schließen"},
        {"it", "File", "Esci da {}", "Chiudi finestra"},
        {"en", "File", "Quit {}", "Close Window"},
    };
    const Textes* t = &TEXTES[4];
    for (const auto& x : TEXTES)
        if (x.langue == langue)
            t = &x;
    std::string quitter(t->quitter);
    quitter.replace(quitter.find("{}"), 2, nom_produit);
    Menu m;
    m.elements.push_back(ElementMenu::sous_menu(
        nom_produit, {ElementMenu::element("cadre:quitter", std::move(quitter), true, "CmdOrCtrl+Q")}));
    m.elements.push_back(ElementMenu::sous_menu(
        std::string(t->fichier), {ElementMenu::element("cadre:fermer-fenetre", std::string(t->fermer), true, "CmdOrCtrl+W")}));
    return m;
}

} // namespace zizuze::cadre
