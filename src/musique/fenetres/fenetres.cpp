#include "musique/fenetres/fenetres.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "documents/editeur.hpp"
#include "navigation/navigation.hpp"

namespace zizuze::musique {

namespace {

// The mini player leaves with the music window.
void fermer_mini_avec_fenetre(const cadre::Application& appli, const cadre::EvenementFenetre& e)
{
    if (e.sorte != cadre::EvenementFenetre::Sorte::detruite)
        return;
    if (auto mini = appli.fenetre(LABEL_MINI))
        (void)mini->detruire();
}

} // namespace

std::expected<void, std::string> ouvrir_fenetre_musique(const cadre::Application& appli, const std::string& page)
{
    auto f = documents::ouvrir_fenetre_editeur(appli, LABEL_MUSIQUE, page, "ZIZUZE Musique", false, false);
    if (!f)
        return std::unexpected(f.error());
    if (!f->creee)
        return {};
    if (auto e = f->fenetre.etat(); e && e->taille.largeur > 0 && e->taille.hauteur > 0) {
        cadre::Taille t{std::min(e->taille.largeur, MUSIQUE_LARGEUR_MAX), std::min(e->taille.hauteur, MUSIQUE_HAUTEUR_MAX)};
        (void)f->fenetre.appliquer(cadre::op::Redimensionner{t});
        // Centred from the size just asked: the window may not have taken it yet.
        auto ecrans = appli.ecrans();
        if (ecrans && !ecrans->empty()) {
            const auto& z = ecrans->front();
            (void)f->fenetre.appliquer(cadre::op::Deplacer{{z.zone_position.x + (z.zone_travail.largeur - t.largeur) / 2,
                                                            z.zone_position.y + (z.zone_travail.hauteur - t.hauteur) / 2}});
        } else {
            (void)f->fenetre.appliquer(cadre::op::Centrer{});
        }
    }
    f->fenetre.sur_evenement([appli](cadre::EvenementFenetre& e) { fermer_mini_avec_fenetre(appli, e); });
    return {};
}

cadre::Position position_mini_lecteur(const cadre::Ecran& e)
{
    return {e.position.x + e.taille.largeur - MINI_LARGEUR - MINI_MARGE,
            e.position.y + e.taille.hauteur - MINI_HAUTEUR - MINI_MARGE};
}

std::expected<void, std::string> ouvrir_mini_lecteur(const cadre::Application& appli)
{
    if (auto f = appli.fenetre(LABEL_MINI)) {
        (void)f->montrer();
        (void)f->focus();
        return {};
    }
    std::string base = coquille::url_du_site();
    std::string adresse = base + "/musique?mini=1";
    auto analysee = cadre::analyser_url(adresse);
    if (!analysee)
        return std::unexpected(fmt::format("adresse invalide : {}", adresse));
    cadre::OptionsFenetre o;
    o.label = LABEL_MINI;
    o.url = adresse;
    o.titre = "ZIZUZE Musique";
    o.taille = cadre::Taille{MINI_LARGEUR, MINI_HAUTEUR};
    o.decoree = false;
    o.redimensionnable = false;
    o.toujours_devant = true;
    o.couleur_fond = documents::FOND_EDITEUR;
    if (auto ecrans = appli.ecrans(); ecrans && !ecrans->empty())
        o.position = position_mini_lecteur(ecrans->front());
    o.navigation = navigation::navigation_secondaire(appli, analysee->hote);
    o.nouvelle_fenetre = navigation::nouvelle_fenetre_site(appli, analysee->hote);
    auto f = appli.creer_fenetre(std::move(o));
    if (!f)
        return std::unexpected(f.error());
    return {};
}

void fil_fenetre_musique(const cadre::Application& appli)
{
    if (auto r = ouvrir_fenetre_musique(appli, "/musique"); !r)
        fmt::print(stderr, "musique : {}\n", r.error());
}

void fil_mini_lecteur(const cadre::Application& appli)
{
    if (auto r = ouvrir_mini_lecteur(appli); !r)
        fmt::print(stderr, "musique : mini-lecteur : {}\n", r.error());
}

void fil_mini_lecteur_tray(const cadre::Application& appli)
{
    if (!appli.fenetre(LABEL_MUSIQUE)) {
        if (auto r = ouvrir_fenetre_musique(appli, "/musique"); !r) {
            fmt::print(stderr, "musique : mini-lecteur : {}\n", r.error());
            return;
        }
    }
    fil_mini_lecteur(appli);
}

bool lancer_fil_fenetre(const cadre::Application& appli, void (*corps)(const cadre::Application&))
{
    try {
        std::thread([appli, corps] { corps(appli); }).detach();
        return true;
    } catch (const std::exception& e) {
        fmt::print(stderr, "musique : fil de fenêtre impossible : {}\n", e.what());
        return false;
    }
}

bool traiter_menu_musique(const cadre::Application& appli, const std::string& id)
{
    if (id == "musique-ouvrir")
        return lancer_fil_fenetre(appli, fil_fenetre_musique), true;
    if (id == "musique-mini")
        return lancer_fil_fenetre(appli, fil_mini_lecteur_tray), true;
    return false;
}

} // namespace zizuze::musique
