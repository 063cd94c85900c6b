#include "demarrage/barre_etat.hpp"

#include <array>
#include <fmt/format.h>

#include "coquille/systeme.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "documents/fermeture.hpp"
#include "mini/etat.hpp"
#include "mini/fenetres.hpp"
#include "notes_a_part/menu.hpp"
#include "musique/fenetres/fenetres.hpp"

namespace zizuze::demarrage {

namespace {

using cadre::ElementMenu;

struct Textes {
    const char* langue;
    const char* ouvrir;
    const char* recharger;
    const char* quitter;
    const char* mini_titre;
    const char* soin;
    const char* agenda;
    const char* liste;
    const char* notes_liste;
    const char* premier_plan;
    const char* musique;
    const char* lecture;
    const char* suivant;
    const char* precedent;
    const char* mini_lecteur;
    const char* ouvrir_musique;
    const char* notes;
};

constexpr std::array<Textes, 5> TEXTES{{
    {"fr", "Ouvrir ZIZUZE", "Recharger", "Quitter", "Mini-fenêtres", "Prendre soin", "Agenda du jour",
     "Liste de courses", "Liste des notes", "Toujours au premier plan", "Musique", "Lecture / pause", "Titre suivant",
     "Titre précédent", "Mini-lecteur", "Ouvrir le lecteur de musique", "Notes"},
    {"en", "Open ZIZUZE", "Reload", "Quit", "Mini windows", "Take care", "Today's agenda", "Shopping list",
     "Notes list", "Always on top", "Music", "Play / pause", "Next track", "Previous track", "Mini player",
     "Open the music player", "Notes"},
    {"es", "Abrir ZIZUZE", "Recargar", "Salir", "Miniventanas", "Cuidar", "Agenda de hoy", "Lista de la compra",
     "Lista de notas", "Siempre visible", "Música", "Reproducir / pausa", "Canción siguiente", "Canción anterior",
     "Minirreproductor", "Abrir el reproductor de música", "Notas"},
    {"de", "ZIZUZE öffnen", "Neu laden", "Beenden", "Mini-Fenster", "Füreinander da", "Heute im Kalender",
     "Einkaufsliste", "Notizliste", "Immer im Vordergrund", "Musik", "Wiedergabe / Pause", "Nächster Titel",
     "Vorheriger Titel", "Mini-Player", "Musik-Player öffnen", "Notizen"},
    {"it", "Apri ZIZUZE", "Ricarica", "Esci", "Mini finestre", "Prendersi cura", "Agenda di oggi",
     "Lista della spesa", "Elenco delle note", "Sempre in primo piano", "Musica", "Riproduci / pausa",
     "Brano successivo", "Brano precedente", "Mini lettore", "Apri il lettore musicale", "Note"},
}};

const Textes& textes(std::string_view langue)
{
    for (const auto& t : TEXTES)
        if (langue == t.langue)
            return t;
    return TEXTES[1];
}

constexpr const char* SCRIPT_RECHARGER =
    "if(typeof window.__zizuzeRecharger==='function'){window.__zizuzeRecharger();}else{window.location.reload();}";

} // namespace

cadre::Menu modele_menu_barre_etat(std::string_view langue)
{
    const Textes& t = textes(langue);
    // The saved mini-window state joins with the mini windows; until then nothing is ticked.
    cadre::Menu m;
    auto& e = m.elements;
    e.push_back(ElementMenu::element("ouvrir", t.ouvrir));
    e.push_back(ElementMenu::element("recharger", t.recharger));
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::sous_menu(t.musique, {
                                                      ElementMenu::element("musique-lecture", t.lecture),
                                                      ElementMenu::element("musique-suivant", t.suivant),
                                                      ElementMenu::element("musique-precedent", t.precedent),
                                                      ElementMenu::separateur(),
                                                      ElementMenu::element("musique-mini", t.mini_lecteur),
                                                      ElementMenu::element("musique-ouvrir", t.ouvrir_musique),
                                                  }));
    e.push_back(ElementMenu::sous_menu(t.notes, {}, "notes-a-part"));
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::element("mini-titre", t.mini_titre, false));
    e.push_back(ElementMenu::case_a_cocher("mini-soin", t.soin, true, false));
    e.push_back(ElementMenu::case_a_cocher("mini-agenda", t.agenda, true, false));
    e.push_back(ElementMenu::case_a_cocher("mini-liste", t.liste, true, false));
    e.push_back(ElementMenu::case_a_cocher("mini-notes", t.notes_liste, true, false));
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::case_a_cocher("mini-premier-plan", t.premier_plan, true, false));
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::element("quitter", t.quitter));
    return m;
}

std::expected<void, std::string> menu_barre_etat(const cadre::Application& appli)
{
    cadre::IconeBarre icone;
    icone.id = fenetre_principale::ID_ICONE_BARRE;
    icone.image = appli.contexte().icone_defaut;
    icone.infobulle = "Zizuze";
    icone.menu = modele_menu_barre_etat(coquille::langue_interface(coquille::langue_systeme()));
    icone.menu_clic_gauche = false;
    icone.sur_menu = traiter_menu_barre_etat;
    icone.sur_icone = clic_icone_etat;
    if (auto r = appli.creer_icone_barre(std::move(icone)); !r)
        return r;
    notes_a_part::notes_a_part_installer(appli, {fenetre_principale::ID_ICONE_BARRE, "notes-a-part"});
    mini::mini_installer(appli,
                         {{"soin", "mini-soin"}, {"agenda", "mini-agenda"}, {"liste", "mini-liste"},
                          {"notes", "mini-notes"}},
                         mini::ID_PREMIER_PLAN);
    return {};
}

void clic_icone_etat(cadre::Application& appli, const cadre::EvenementIcone& e)
{
    if (e.sorte == cadre::EvenementIcone::Sorte::clic && e.bouton == cadre::EvenementIcone::Bouton::gauche &&
        e.etat == cadre::EvenementIcone::Etat::relache)
        fenetre_principale::montrer_principale(appli);
}

void traiter_menu_barre_etat(cadre::Application& appli, const std::string& id)
{
    if (id == "ouvrir") {
        fenetre_principale::montrer_principale(appli);
    } else if (id == "recharger") {
        if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
            (void)f->evaluer(SCRIPT_RECHARGER);
        fenetre_principale::montrer_principale(appli);
    } else if (id == "quitter") {
        documents::quitter_depuis_menu(appli);
    } else if (id == "musique-lecture" || id == "musique-suivant" || id == "musique-precedent") {
        if (auto f = appli.fenetre("musique"))
            (void)f->evaluer(fmt::format("window.__qmCommande&&window.__qmCommande('{}')", id.substr(8)));
    } else if (id == "musique-mini" || id == "musique-ouvrir") {
        (void)musique::traiter_menu_musique(appli, id);
    } else if (!notes_a_part::traiter_menu_notes(appli, id)) {
        (void)mini::traiter_menu_mini(appli, id);
    }
}

} // namespace zizuze::demarrage
