#include "mini/fenetres.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "cadre/plugins/etat_fenetres.hpp"
#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "coquille/systeme.hpp"
#include "mini/etat.hpp"
#include "navigation/navigation.hpp"

namespace zizuze::mini {

namespace {

struct TextesGenres {
    const char* langue;
    const char* soin;
    const char* agenda;
    const char* liste;
    const char* notes;
};

constexpr TextesGenres TEXTES_GENRES[] = {
    {"fr", "Prendre soin", "Agenda du jour", "Liste de courses", "Liste des notes"},
    {"en", "Take care", "Today's agenda", "Shopping list", "Notes list"},
    {"es", "Cuidar", "Agenda de hoy", "Lista de la compra", "Lista de notas"},
    {"de", "Füreinander da", "Heute im Kalender", "Einkaufsliste", "Notizliste"},
    {"it", "Prendersi cura", "Agenda di oggi", "Lista della spesa", "Elenco delle note"},
};

void mettre_devant(const cadre::Fenetre& f)
{
    (void)f.montrer();
    (void)f.restaurer();
    (void)f.focus();
}

std::string label_de(std::string_view sorte)
{
    return "mini-" + std::string(sorte);
}

void signaler(std::string_view sorte, std::string_view erreur)
{
    fmt::print(stderr, "mini-fenêtre {} : {}\n", sorte, erreur);
    std::fflush(stderr);
}

} // namespace

std::string mini_texte_du_genre(std::string_view langue, std::string_view sorte)
{
    const TextesGenres* t = &TEXTES_GENRES[1];
    for (const auto& c : TEXTES_GENRES)
        if (langue == c.langue)
            t = &c;
    if (sorte == "soin")
        return t->soin;
    if (sorte == "agenda")
        return t->agenda;
    if (sorte == "liste")
        return t->liste;
    if (sorte == "notes")
        return t->notes;
    return {};
}

cadre::Position emplacement_mini(const cadre::Ecran& ecran, std::string_view sorte)
{
    double y = ecran.zone_position.y + 24;
    for (const auto& s : SORTES) {
        if (sorte == s.sorte)
            break;
        y += s.hauteur + 14;
    }
    return {ecran.zone_position.x + ecran.zone_travail.largeur - MINI_LARGEUR - 24, y};
}

std::string chemin_mini(std::string_view sorte, const std::optional<std::string>& liste)
{
    if (sorte == "liste" && liste)
        return "/mini/liste/" + *liste;
    return "/mini/" + std::string(sorte);
}

std::expected<void, std::string> ouvrir_fenetre_mini(const cadre::Application& appli, const std::string& sorte)
{
    std::string label = label_de(sorte);
    if (auto f = appli.fenetre(label)) {
        mettre_devant(*f);
        return {};
    }
    std::string adresse = coquille::url_du_site() + chemin_mini(sorte, mini_copie_etat(appli).liste);
    auto analysee = cadre::analyser_url(adresse);
    if (!analysee)
        return std::unexpected("adresse invalide : " + adresse);
    cadre::OptionsFenetre o;
    o.label = label;
    o.url = adresse;
    o.titre = "ZIZUZE — " + mini_texte_du_genre(coquille::langue_interface(coquille::langue_systeme()), sorte);
    o.taille = cadre::Taille{MINI_LARGEUR, mini_hauteur(sorte)};
    o.taille_min = cadre::Taille{240, 140};
    o.redimensionnable = true;
    o.decoree = false;
    o.focus = false;
    o.toujours_devant = mini_copie_etat(appli).premier_plan;
    // The saved place while it is on a screen and free, else the kind's own slot, moved
    // down past any window already there.
    if (auto ecrans = appli.ecrans(); ecrans && !ecrans->empty()) {
        std::optional<cadre::Position> retenue;
        if (auto* etats = appli.plugin<cadre::PluginEtatFenetres>())
            retenue = etats->place_retenue(appli, label);
        auto place = retenue.value_or(emplacement_mini(ecrans->front(), sorte));
        for (int i = 0; !retenue && i < 32 && cadre::place_prise(appli, label, place); ++i)
            place.y += 30;
        o.position = place;
    }
    o.navigation = navigation::navigation_secondaire(appli, analysee->hote);
    o.nouvelle_fenetre = navigation::nouvelle_fenetre_site(appli, analysee->hote);
    auto f = appli.creer_fenetre(std::move(o));
    if (!f)
        return std::unexpected(f.error());
    // A close request forgets the kind; a window destroyed at quit stays remembered.
    f->sur_evenement([appli, sorte](cadre::EvenementFenetre& e) {
        if (e.sorte == cadre::EvenementFenetre::Sorte::fermeture_demandee)
            mini_oublier(appli, sorte);
    });
    if (auto e = appli.etat<EtatMini>()) {
        auto g = e->fenetres.verrouiller();
        if (std::find(g->ouvertes.begin(), g->ouvertes.end(), sorte) == g->ouvertes.end())
            g->ouvertes.push_back(sorte);
        mini_sauver(*g);
    }
    mini_menu_cocher(appli, sorte, true);
    return {};
}

void mini_fermer_fenetre(const cadre::Application& appli, const std::string& sorte)
{
    if (auto f = appli.fenetre(label_de(sorte)))
        (void)f->fermer();
    else
        mini_oublier(appli, sorte);
}

void mini_regler_premier_plan(const cadre::Application& appli, bool actif)
{
    auto e = appli.etat<EtatMini>();
    if (e) {
        auto g = e->fenetres.verrouiller();
        g->premier_plan = actif;
        mini_sauver(*g);
    }
    for (const auto& s : SORTES)
        if (auto f = appli.fenetre(s.label))
            (void)f->appliquer(cadre::op::ToujoursDevant{actif});
    if (e) {
        std::optional<std::string> id = *e->case_premier_plan.verrouiller();
        if (id)
            (void)appli.regler_element(*id, [actif](cadre::ElementMenu& m) { m.coche = actif; });
    }
}

void mini_rouvrir_fenetres(const cadre::Application& appli)
{
    for (const auto& sorte : mini_copie_etat(appli).ouvertes)
        if (auto r = ouvrir_fenetre_mini(appli, sorte); !r)
            signaler(sorte, r.error());
}

void mini_ouvrir_depuis_menu(const cadre::Application& appli, const std::string& sorte)
{
    if (auto r = ouvrir_fenetre_mini(appli, sorte); !r) {
        signaler(sorte, r.error());
        mini_menu_cocher(appli, sorte, false);
    }
}

bool traiter_menu_mini(const cadre::Application& appli, const std::string& id)
{
    if (id == ID_PREMIER_PLAN) {
        mini_regler_premier_plan(appli, !mini_copie_etat(appli).premier_plan);
        return true;
    }
    auto sorte = mini_sorte_du_libelle(id);
    if (!sorte)
        return id.starts_with("mini-");
    if (appli.fenetre(id)) {
        mini_fermer_fenetre(appli, *sorte);
        return true;
    }
    try {
        std::thread([appli, s = *sorte] { mini_ouvrir_depuis_menu(appli, s); }).detach();
    } catch (const std::system_error& e) {
        signaler(*sorte, e.what());
        mini_menu_cocher(appli, *sorte, false);
    }
    return true;
}

} // namespace zizuze::mini
