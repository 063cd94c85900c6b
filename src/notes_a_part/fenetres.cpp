#include "notes_a_part/fenetres.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "cadre/plugins/etat_fenetres.hpp"
#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "navigation/navigation.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/fichier.hpp"
#include "notes_a_part/menu.hpp"
#include "notes_a_part/textes.hpp"

namespace zizuze::notes_a_part {

namespace {

constexpr double MARGE = 24, PAS_COLONNE = 314, PAS_LIGNE = 344, HAUTEUR_RESERVEE = 48;

void mettre_devant(const cadre::Fenetre& f)
{
    (void)f.montrer();
    (void)f.restaurer();
    (void)f.focus();
}

void signaler_echec(const std::string& id, const std::string& erreur)
{
    fmt::print(stderr, "note à part {} : {}\n", id, erreur);
    std::fflush(stderr);
}

// Asks the framework to close the window from a thread of its own; errors are ignored.
void fil_fermer_fenetre(cadre::Fenetre fenetre)
{
    try {
        std::thread([f = std::move(fenetre)] { (void)f.fermer(); }).detach();
    } catch (const std::system_error&) {
    }
}

// Close requests of a note window: one the program asked goes through and the note leaves
// the list; the user's goes to the page, which closes when its work is saved.
void fermeture_note_surveiller(const cadre::Application& appli, const std::string& id, cadre::EvenementFenetre& e)
{
    if (e.sorte != cadre::EvenementFenetre::Sorte::fermeture_demandee)
        return;
    auto etat = appli.etat<EtatNotesAPart>();
    if (!etat)
        return;
    std::string label = libelle_note(id);
    bool demandee = etat->fermetures_demandees.verrouiller()->erase(label) > 0;
    if (demandee) {
        {
            auto g = etat->ouvertes.verrouiller();
            std::erase_if(*g, [&](const NoteOuverte& n) { return n.id == id; });
            notes_a_part_sauver(*g);
        }
        notes_a_part_annoncer(appli);
        return;
    }
    e.empecher();
    auto f = appli.fenetre(label);
    if (!f)
        return;
    if (auto etat_f = f->etat()) {
        auto a = cadre::analyser_url(etat_f->url);
        if (a && a->chemin.size() > 10 && a->chemin.starts_with("/mini/note/")) {
            (void)f->evaluer(SCRIPT_FERMER_NOTE);
            return;
        }
    }
    // Another page (the sign-in page, say) cannot be asked: the program closes it.
    noter_fermeture_demandee(appli, id);
    fil_fermer_fenetre(*f);
}

const cadre::Ecran* ecran_du_point(const std::vector<cadre::Ecran>& ecrans, Point p)
{
    for (const auto& e : ecrans) {
        double s = e.echelle > 0 ? e.echelle : 1;
        if (p.x >= e.position.x * s && p.x < (e.position.x + e.taille.largeur) * s && p.y >= e.position.y * s &&
            p.y < (e.position.y + e.taille.hauteur) * s)
            return &e;
    }
    return ecrans.empty() ? nullptr : &ecrans.front();
}

// The note's saved place when it is still on a screen and free, else the first free
// cascade slot from its own: two notes never lie exactly on each other.
cadre::Position place_a_l_ouverture(const cadre::Application& appli, const std::string& label,
                                    const cadre::Ecran& ecran, std::size_t index)
{
    if (auto* etats = appli.plugin<cadre::PluginEtatFenetres>())
        if (auto place = etats->place_retenue(appli, label))
            return *place;
    auto place = emplacement_cascade(ecran, index);
    for (std::size_t i = index + 1; i < index + 64 && cadre::place_prise(appli, label, place); ++i)
        place = emplacement_cascade(ecran, i);
    return place;
}

} // namespace

cadre::Position emplacement_cascade(const cadre::Ecran& ecran, std::size_t index)
{
    // The display's work area comes in logical pixels already.
    double X = ecran.zone_position.x, Y = ecran.zone_position.y;
    double W = ecran.zone_travail.largeur, H = ecran.zone_travail.hauteur;
    auto lignes = static_cast<std::size_t>(std::max(1.0, std::floor((H - HAUTEUR_RESERVEE) / PAS_LIGNE)));
    std::size_t colonne = index / lignes, ligne = index % lignes;
    double x = std::max(X + W - NOTE_LARGEUR - MARGE - double(colonne) * PAS_COLONNE, X);
    double y = Y + MARGE + double(ligne) * PAS_LIGNE;
    return {x, y};
}

cadre::Position placement_au_point(const cadre::Ecran& ecran, Point point, cadre::Taille taille)
{
    double s = ecran.echelle > 0 ? ecran.echelle : 1;
    double X = ecran.zone_position.x * s, Y = ecran.zone_position.y * s;
    double W = ecran.zone_travail.largeur * s, H = ecran.zone_travail.hauteur * s;
    double x = std::max(std::min(point.x - 60 * s, X + W - taille.largeur), X);
    double y = std::max(std::min(point.y - 17 * s, Y + H - taille.hauteur), Y);
    auto entier = [](double v) { return std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)); };
    return {entier(x) / s, entier(y) / s};
}

bool note_premier_plan(const cadre::Application& appli, const std::string& id)
{
    auto etat = appli.etat<EtatNotesAPart>();
    if (!etat)
        return true;
    auto g = etat->ouvertes.verrouiller();
    for (const auto& n : *g)
        if (n.id == id)
            return n.premier_plan;
    return true;
}

void noter_fermeture_demandee(const cadre::Application& appli, const std::string& id)
{
    if (auto etat = appli.etat<EtatNotesAPart>())
        etat->fermetures_demandees.verrouiller()->insert(libelle_note(id));
}

std::expected<void, std::string> ouvrir_fenetre_note(const cadre::Application& appli, const std::string& id,
                                                     std::optional<Point> position, bool focus)
{
    if (!note_id_valide(id))
        return std::unexpected("identifiant refusé");
    std::string label = libelle_note(id);
    if (auto f = appli.fenetre(label)) {
        mettre_devant(*f);
        return {};
    }
    auto etat = appli.etat<EtatNotesAPart>();
    if (!etat)
        return std::unexpected("notes à part indisponibles");
    std::string adresse = coquille::url_du_site() + "/mini/note/" + id;
    auto analysee = cadre::analyser_url(adresse);
    if (!analysee)
        return std::unexpected("adresse invalide : " + adresse);

    std::size_t index = 0;
    {
        auto g = etat->ouvertes.verrouiller();
        auto it = std::find_if(g->begin(), g->end(), [&](const NoteOuverte& n) { return n.id == id; });
        index = static_cast<std::size_t>(it - g->begin());
    }
    const TextesNotes& textes = notes_a_part_textes();
    cadre::OptionsFenetre o;
    o.label = label;
    o.url = adresse;
    o.titre = titre_fenetre_note("", textes);
    o.taille = cadre::Taille{NOTE_LARGEUR, NOTE_HAUTEUR};
    o.taille_min = cadre::Taille{220, 160};
    o.redimensionnable = true;
    o.decoree = false;
    o.transparente = false;
    o.toujours_devant = note_premier_plan(appli, id);
    o.visible = true;
    o.focus = focus;
    auto ecrans = appli.ecrans();
    if (ecrans && !ecrans->empty())
        o.position = place_a_l_ouverture(appli, label, ecrans->front(), index);
    o.navigation = navigation::navigation_secondaire(appli, analysee->hote);
    o.nouvelle_fenetre = navigation::nouvelle_fenetre_site(appli, analysee->hote);
    o.titre_change = [appli, label](const std::string& titre) {
        if (auto f = appli.fenetre(label))
            (void)f->appliquer(cadre::op::Titre{titre_fenetre_note(titre, notes_a_part_textes())});
    };
    auto f = appli.creer_fenetre(std::move(o));
    if (!f)
        return std::unexpected(f.error());
    if (position && ecrans && !ecrans->empty()) {
        const cadre::Ecran* e = ecran_du_point(*ecrans, *position);
        double s = e->echelle > 0 ? e->echelle : 1;
        cadre::Taille taille{NOTE_LARGEUR * s, NOTE_HAUTEUR * s};
        if (auto ef = f->etat(); ef && ef->taille.largeur > 0)
            taille = {ef->taille.largeur * s, ef->taille.hauteur * s};
        (void)f->appliquer(cadre::op::Deplacer{placement_au_point(*e, *position, taille)});
    }
    (void)f->montrer();
    if (focus)
        (void)f->focus();
    f->sur_evenement([appli, id](cadre::EvenementFenetre& e) { fermeture_note_surveiller(appli, id, e); });
    {
        auto g = etat->ouvertes.verrouiller();
        if (std::none_of(g->begin(), g->end(), [&](const NoteOuverte& n) { return n.id == id; }))
            g->push_back(NoteOuverte{id, true});
        notes_a_part_sauver(*g);
    }
    notes_a_part_annoncer(appli);
    return {};
}

std::expected<void, std::string> lancer_ouverture_note(const cadre::Application& appli, const std::string& id,
                                                       std::optional<Point> position)
{
    try {
        std::thread([appli, id, position] {
            if (auto r = ouvrir_fenetre_note(appli, id, position, true); !r)
                signaler_echec(id, r.error());
        }).detach();
        return {};
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("ouverture impossible : {}", e.what()));
    }
}

void rouvrir_notes_a_part(const cadre::Application& appli)
{
    auto etat = appli.etat<EtatNotesAPart>();
    if (!etat)
        return;
    std::vector<NoteOuverte> liste = *etat->ouvertes.verrouiller();
    for (const auto& n : liste)
        if (auto r = ouvrir_fenetre_note(appli, n.id, std::nullopt, false); !r)
            signaler_echec(n.id, r.error());
}

} // namespace zizuze::notes_a_part
