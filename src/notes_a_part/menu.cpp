#include "notes_a_part/menu.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/pont.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "notes_a_part/fenetres.hpp"
#include "notes_a_part/fichier.hpp"

namespace zizuze::notes_a_part {

namespace {

using cadre::ElementMenu;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

bool visible(const cadre::Application& appli, const std::string& id)
{
    auto f = appli.fenetre(libelle_note(id));
    if (!f)
        return false;
    auto v = f->est_visible();
    return v && *v;
}

} // namespace

std::vector<std::string> ids_ouverts(const cadre::Application& appli)
{
    std::vector<std::string> r;
    auto e = appli.etat<EtatNotesAPart>();
    if (!e)
        return r;
    auto g = e->ouvertes.verrouiller();
    for (const auto& n : *g)
        r.push_back(n.id);
    return r;
}

std::vector<std::string> notes_a_part_visibles(const cadre::Application& appli)
{
    std::vector<std::string> r;
    for (auto& id : ids_ouverts(appli))
        if (visible(appli, id))
            r.push_back(std::move(id));
    return r;
}

void notes_a_part_installer(const cadre::Application& appli, SousMenuNotes sous_menu)
{
    if (auto e = appli.etat<EtatNotesAPart>()) {
        *e->sous_menu.verrouiller() = std::move(sous_menu);
        notes_a_part_menu_reconstruire(appli);
        return;
    }
    auto liste = notes_a_part_charger();
    (void)appli.gerer<EtatNotesAPart>();
    auto e = appli.etat<EtatNotesAPart>();
    *e->ouvertes.verrouiller() = std::move(liste);
    *e->sous_menu.verrouiller() = std::move(sous_menu);
    notes_a_part_menu_reconstruire(appli);
}

std::vector<ElementMenu> entrees_sous_menu(const std::vector<NoteMenu>& notes, const std::vector<std::string>& ouvertes,
                                           const TextesNotes& textes)
{
    std::vector<ElementMenu> e;
    e.push_back(ElementMenu::element("notea-titre", textes.ouvrir, false));
    for (const auto& n : notes) {
        bool ouverte = std::find(ouvertes.begin(), ouvertes.end(), n.id) != ouvertes.end();
        std::string texte = titre_note_propre(n.titre, textes.sans_titre);
        auto entree = ElementMenu::element("notea-ouvrir:" + n.id, ouverte ? "✓ " + texte : texte);
        const auto p = pastille(n.couleur);
        entree.icone = cadre::Icone{16, 16, std::vector<std::uint8_t>(p.begin(), p.end())};
        e.push_back(std::move(entree));
    }
    bool une = !ouvertes.empty();
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::element("notea-nouvelle", textes.nouvelle));
    e.push_back(ElementMenu::separateur());
    e.push_back(ElementMenu::element("notea-montrer", textes.montrer, une));
    e.push_back(ElementMenu::element("notea-ranger", textes.ranger, une));
    return e;
}

void notes_a_part_menu_reconstruire(const cadre::Application& appli)
{
    auto e = appli.etat<EtatNotesAPart>();
    if (!e)
        return;
    std::optional<SousMenuNotes> sous_menu = *e->sous_menu.verrouiller();
    if (!sous_menu)
        return;
    std::vector<NoteMenu> notes = *e->notes_menu.verrouiller();
    auto entrees = entrees_sous_menu(notes, ids_ouverts(appli), notes_a_part_textes());
    if (auto r = appli.remplacer_sous_menu(sous_menu->icone, sous_menu->id, std::move(entrees)); !r) {
        fmt::print(stderr, "notes à part : sous-menu non reconstruit : {}\n", r.error());
        std::fflush(stderr);
    }
}

void notes_a_part_annoncer(const cadre::Application& appli)
{
    if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE)) {
        std::string ids = cadre::json_pour_script(ids_ouverts(appli));
        (void)f->evaluer("window.__zizuzeNotesAPart=" + ids +
                         ";window.dispatchEvent(new CustomEvent('zizuze:notes-a-part',{detail:" + ids + "}));");
    }
    notes_a_part_menu_reconstruire(appli);
}

bool traiter_menu_notes(const cadre::Application& appli, const std::string& id)
{
    if (id.starts_with("notea-ouvrir:")) {
        std::string note = id.substr(13);
        if (note_id_valide(note))
            (void)lancer_ouverture_note(appli, note, std::nullopt);
        return true;
    }
    if (id == "notea-nouvelle") {
        if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
            (void)f->evaluer("if(typeof window.__zizuzeNouvelleNoteAPart==='function'){"
                             "window.__zizuzeNouvelleNoteAPart();}");
        return true;
    }
    if (id == "notea-montrer" || id == "notea-ranger") {
        for (const auto& n : ids_ouverts(appli)) {
            auto f = appli.fenetre(libelle_note(n));
            if (!f)
                continue;
            if (id == "notea-montrer") {
                (void)f->montrer();
                (void)f->restaurer();
            } else {
                (void)f->cacher();
            }
        }
        return true;
    }
    return id.starts_with("notea-");
}

void notes_a_part_menu(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto brut = x.argument<nlohmann::json>("notes");
        if (!brut)
            return std::unexpected(brut.error());
        auto notes = notes_du_menu(*brut, notes_a_part_textes());
        if (!notes)
            return std::unexpected(cadre::erreur_argument_invalide(x.commande(), "notes", notes.error()));
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        auto etat = x.etat<EtatNotesAPart>();
        if (!etat)
            return std::unexpected(etat.error());
        {
            auto g = (*etat)->notes_menu.verrouiller();
            if (*g == *notes)
                return cadre::ReponseIpc::json(nullptr);
            *g = std::move(*notes);
        }
        notes_a_part_menu_reconstruire(x.appli());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void notes_a_part_liste(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        const auto& label = x.requete().fenetre;
        if (label != "main" && label != "mini-notes")
            return std::unexpected("réservé à la fenêtre principale");
        auto ids = ids_ouverts(x.appli());
        std::uint32_t visibles = 0;
        for (const auto& id : ids)
            visibles += visible(x.appli(), id) ? 1 : 0;
        return cadre::ReponseIpc::json({{"ids", ids}, {"visibles", visibles}, {"max", VISIBLES_MAX}});
    });
}

} // namespace zizuze::notes_a_part
