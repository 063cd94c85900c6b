#include "demarrage/principale.hpp"

#include <charconv>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "cadre/theme_enregistre.hpp"
#include "cadre/url.hpp"
#include "coquille/fils/detaches.hpp"
#include "coquille/texte.hpp"
#include "documents/fermeture.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "hors_ligne/etat.hpp"
#include "navigation/navigation.hpp"
#include "notes_a_part/fantome.hpp"
#include "vitre/vitre.hpp"

namespace zizuze::demarrage {

namespace {

void lancer_detache(std::function<void()> corps)
{
    try {
        std::thread(std::move(corps)).detach();
    } catch (const std::system_error& e) {
        // Losing a comfort thread is not worth stopping the application.
        fmt::print(stderr, "fenêtre principale : fil non lancé : {}\n", e.what());
    }
}

void chargement_page_principale(const cadre::Application& appli, cadre::Chargement c)
{
    // A new page knows nothing of a drawing overlay the old one opened.
    if (c == cadre::Chargement::commence) {
        vitre::vitre_tout_fermer(appli);
        // Nor of a note it was dragging: the side notes take the pointer again.
        notes_a_part::fantome_page_partie();
        return;
    }
    // The questions wait for the main thread, so they are asked from a thread of their own.
    lancer_detache([appli] {
        auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE);
        if (!f)
            return;
        bool devant = false;
        if (auto focus = f->a_le_focus(); focus && *focus) {
            auto visible = f->est_visible();
            devant = visible && *visible;
        }
        fenetre_principale::signaler_fenetre_devant(*f, devant);
    });
}

void evenement_fenetre_principale(const cadre::Application& appli, cadre::EvenementFenetre& e)
{
    using S = cadre::EvenementFenetre::Sorte;
    if (e.sorte == S::fermeture_demandee) {
        e.empecher();
        // The main page is asked first when it has unsaved work, else the window hides.
        // Not from within the handler: that would re-enter the loop.
        appli.sur_fil_principal([appli] { documents::fermeture_principale_demandee(appli); });
    } else if (e.sorte == S::focus) {
        if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
            fenetre_principale::signaler_fenetre_devant(*f, e.focus);
    }
}

} // namespace

std::uint32_t compter_non_lus(std::string_view titre)
{
    std::string_view t = coquille::rogner(titre);
    if (!t.starts_with('('))
        return 0;
    auto fin = t.find(')');
    if (fin == std::string_view::npos)
        return 0;
    std::string_view dedans = t.substr(1, fin - 1);
    while (dedans.ends_with('+'))
        dedans.remove_suffix(1);
    if (dedans.starts_with('+'))
        dedans.remove_prefix(1);
    if (dedans.empty())
        return 0;
    for (char c : dedans)
        if (c < '0' || c > '9')
            return 0;
    std::uint32_t n = 0;
    auto [p, ec] = std::from_chars(dedans.data(), dedans.data() + dedans.size(), n);
    if (ec != std::errc{} || p != dedans.data() + dedans.size())
        return 0;
    return n;
}

std::string infobulle_non_lus(std::uint32_t nombre)
{
    if (nombre == 0)
        return "Zizuze";
    if (nombre == 1)
        return "Zizuze — 1 message non lu";
    return fmt::format("Zizuze — {} messages non lus", nombre);
}

std::function<bool(const std::string&)> navigation_principale(cadre::Application appli, std::string hote_site)
{
    return [appli, hote_site](const std::string& adresse) {
        navigation::Decision d = navigation::politique_url(adresse, hote_site);
        auto hl = appli.etat<hors_ligne::HorsLigne>();
        if (d == navigation::Decision::dedans) {
            std::string sure = navigation::adresse_securisee(adresse, hote_site);
            if (sure != adresse) {
                if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
                    (void)f->appliquer(cadre::op::Naviguer{sure});
                return false;
            }
            if (hl)
                hl->navigations.fetch_add(1);
            return true;
        }
        if (navigation::origine_locale(adresse) && hl && hl->ecran_local.load())
            return true;
        navigation::ouvrir_dehors(appli, adresse, hote_site);
        return false;
    };
}

void fil_non_lus(coquille::Recepteur<std::string> titres, cadre::Application appli)
{
    std::optional<std::uint32_t> dernier;
    auto hl = appli.etat<hors_ligne::HorsLigne>();
    while (auto titre = titres.recevoir()) {
        if (hl && hl->ecran_local.load()) {
            if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
                (void)f->appliquer(cadre::op::Titre{*titre});
        } else if (hl && titre->find("ZIZUZE") != std::string::npos) {
            hl->site_vu.store(true);
        }
        std::uint32_t n = compter_non_lus(*titre);
        if (dernier && *dernier == n)
            continue;
        auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE);
        if (!f) {
            dernier = n;
            continue;
        }
        if (appli.icone_barre_existe(fenetre_principale::ID_ICONE_BARRE))
            (void)appli.infobulle_icone_barre(fenetre_principale::ID_ICONE_BARRE, infobulle_non_lus(n));
        // The badge is the dock count of the program's desktop entry.
        (void)f->appliquer(cadre::op::Badge{n ? std::optional<std::int64_t>(n) : std::nullopt});
        auto focus = f->a_le_focus();
        bool a_le_focus = focus && *focus;
        if (dernier && n > *dernier && !a_le_focus)
            (void)f->appliquer(cadre::op::Attention{false});
        dernier = n;
    }
}

std::expected<cadre::Fenetre, std::string> creer_fenetre_principale(const cadre::Application& appli,
                                                                   const std::string& adresse, bool visible)
{
    std::string hote;
    if (auto a = cadre::analyser_url(adresse))
        hote = a->hote;
    auto [emetteur, recepteur] = coquille::canal<std::string>();
    hors_ligne::hors_ligne_poser_etat(appli, adresse);

    cadre::OptionsFenetre o;
    o.label = fenetre_principale::LABEL_PRINCIPALE;
    o.url = navigation::adresse_securisee(adresse, hote);
    o.titre = "Zizuze";
    o.taille = cadre::Taille{1280, 820};
    o.taille_min = cadre::Taille{900, 600};
    o.centree = true;
    o.visible = visible;
    o.glisser_deposer = false;
    o.navigation = navigation_principale(appli, hote);
    o.nouvelle_fenetre = navigation::nouvelle_fenetre_site(appli, hote);
    o.chargement = [appli](cadre::Chargement c, const std::string&) { chargement_page_principale(appli, c); };
    o.titre_change = [e = std::make_shared<coquille::Emetteur<std::string>>(std::move(emetteur))](
                         const std::string& titre) { e->envoyer(titre); };
    auto f = appli.creer_fenetre(std::move(o));
    if (!f)
        return std::unexpected(f.error());

    cadre::appliquer_theme_enregistre(*f);
    hors_ligne::brancher_suivi_echecs(appli, *f);
    f->sur_evenement([appli](cadre::EvenementFenetre& e) { evenement_fenetre_principale(appli, e); });

    auto r = std::make_shared<coquille::Recepteur<std::string>>(std::move(recepteur));
    // Without this thread the unread count would silently stop: the process ends instead.
    coquille::lancer_fil_ou_arreter([r, appli] { fil_non_lus(std::move(*r), appli); });

    if (!visible) {
        if (auto c = f->cacher(); !c) {
            (void)f->detruire();
            return std::unexpected(c.error());
        }
    }
    return *f;
}

} // namespace zizuze::demarrage
