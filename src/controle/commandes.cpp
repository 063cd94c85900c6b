#include "controle/commandes.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "cadre/pont.hpp"
#include "controle/entree.hpp"
#include "controle/fenetres.hpp"
#include "capture_native/portail.hpp"
#include "controle/saisie_portail.hpp"
#include "controle/saisie_x11.hpp"
#include "controle/session.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/texte.hpp"

namespace zizuze::controle {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

namespace {

// The page's host and scheme, enough to name who asks.
std::string origine_page(const cadre::RequeteIpc& r)
{
    const std::string& u = r.origine.url;
    auto debut = u.find("://");
    if (debut == std::string::npos)
        return {};
    auto fin = u.find_first_of("/?#", debut + 3);
    return u.substr(0, fin);
}

std::mutex jetee_m;
std::optional<Monotone::time_point> derniere_jetee;

// At most one report every 3 seconds.
void signaler_entree_jetee(const cadre::Application& appli, const EntreePilote& e)
{
    auto maintenant = Monotone::now();
    {
        std::lock_guard l(jetee_m);
        if (derniere_jetee && maintenant >= *derniere_jetee &&
            std::chrono::duration_cast<std::chrono::seconds>(maintenant - *derniere_jetee).count() < 3)
            return;
        derniere_jetee = maintenant;
    }
    const char* sorte = sorte_geste(e);
    coquille::journal_diagnostic(fmt::format("entrée du pilote JETÉE ({}) : elle visait une fenêtre de ZIZUZE", sorte));
    dire_a_la_principale(appli, fmt::format("window.controleEntreeJetee&&window.controleEntreeJetee('{}')", sorte));
}

} // namespace

void controle_demarrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto cible = x.argument<json>("cible");
        if (!cible)
            return std::unexpected(cible.error());
        auto textes = x.argument<json>("textes");
        if (!textes)
            return std::unexpected(textes.error());
        auto geste = x.optionnel<bool>("repriseGeste");
        if (!geste)
            return std::unexpected(geste.error());
        auto garde = x.optionnel<std::string>("garde");
        if (!garde)
            return std::unexpected(garde.error());
        if (auto g = coquille::exiger_principale(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        Armement a{*geste, *garde, origine_page(x.requete())};
        return cadre::attendre_bloquant(appel.appli, [appli = appel.appli, cible = *cible, textes = *textes, a] {
            auto r = armer_controle(appli, cible, textes, a);
            if (!r)
                return Resultat(std::unexpected(r.error()));
            return Resultat(cadre::ReponseIpc::json(*r));
        }, "prise en main interrompue : ");
    });
}

void controle_vivant(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = cadre::etat_garde<EtatControle>(x, coquille::exiger_principale);
        if (!etat)
            return std::unexpected(etat.error());
        return cadre::ReponseIpc::json(signe_de_vie(**etat));
    });
}

namespace {
// Full control with the secure-attention sequence is not offered on this system.
void jamais_disponible(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = coquille::exiger_principale(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        return cadre::attendre_bloquant(appel.appli, [] { return Resultat(cadre::ReponseIpc::json(false)); });
    });
}
} // namespace

void controle_complet_disponible(cadre::Appel& appel) { jamais_disponible(appel); }
void controle_sas_disponible(cadre::Appel& appel) { jamais_disponible(appel); }

void controle_acces_local(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        // Local take-back stays on whatever the page asks.
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void controle_cadre_arret(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        const std::string& f = x.requete().fenetre;
        if (f != LABEL_BANDEAU && f != LABEL_CADRE)
            return std::unexpected(std::string("réservé au cadre de contrôle"));
        dire_a_la_principale(appel.appli, "window.controleArretLocal&&window.controleArretLocal()");
        terminer_prise_en_main(appel.appli, "bouton du cadre");
        return cadre::ReponseIpc::json(nullptr);
    });
}

void controle_zone(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = cadre::etat_garde<EtatControle>(x, coquille::exiger_principale);
        if (!etat)
            return std::unexpected(etat.error());
        auto z = zone_controlee(**etat);
        if (!z)
            return cadre::ReponseIpc::json(nullptr);
        return cadre::ReponseIpc::json(json{{"hauteur", z->h}, {"largeur", z->l}, {"x", z->x}, {"y", z->y}});
    });
}

void controle_viser(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto cible = x.argument<json>("cible");
        if (!cible)
            return std::unexpected(cible.error());
        if (auto g = coquille::exiger_principale(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        return cadre::attendre_bloquant(appel.appli, [appli = appel.appli, cible = *cible] {
            return Resultat(cadre::ReponseIpc::json(viser(appli, cible)));
        });
    });
}

void controle_arreter(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = coquille::exiger_principale(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        terminer_prise_en_main(appel.appli, "demande de la page");
        return cadre::ReponseIpc::json(nullptr);
    });
}

void controle_entree(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto brut = x.argument<json>("entree");
        if (!brut)
            return std::unexpected(brut.error());
        auto etat = cadre::etat_garde<EtatControle>(x, coquille::exiger_principale);
        if (!etat)
            return std::unexpected(etat.error());
        auto e = lire_entree(*brut);
        if (!e)
            return std::unexpected(e.error());
        std::optional<Rect> zone;
        double echelle = 1;
        {
            auto g = (*etat)->session.verrouiller();
            if (!g.empoisonne() && *g) {
                (*g)->dernier_signe = Monotone::now();
                zone = (*g)->zone;
                echelle = (*g)->echelle;
            }
        }
        if (!zone || !session_armee.load() || reprise_locale.load())
            return cadre::ReponseIpc::json(nullptr);
        if (std::holds_alternative<geste::Sas>(*e)) {
            coquille::journal_diagnostic("Ctrl+Alt+Suppr demandé : ignoré (aucune séquence sécurisée à envoyer sous X11)");
            return cadre::ReponseIpc::json(nullptr);
        }
        bool accepte = false;
        {
            std::lock_guard l(garde_globale().verrou);
            QuestionsGarde q{pointeur_sur_zone_protegee, pointeur_sur_fenetre_propre, application_active,
                             Monotone::now()};
            accepte = garde_entree(garde_globale().garde, *e, q);
        }
        if (accepte && capture_native::session_wayland()) {
            // Characters the desktop cannot type are told to the page, not lost unseen.
            std::u32string hors_disposition;
            injecter_entree_portail(*e, *zone, hors_disposition);
            if (!hors_disposition.empty()) {
                std::string caracteres;
                for (char32_t c : hors_disposition)
                    coquille::ajouter_utf8(caracteres, c);
                dire_a_la_principale(appel.appli,
                                     cadre::script_evenement("controle", json{{"caracteres", caracteres},
                                                                              {"erreur", "touche absente de la disposition du clavier"}}));
            }
        } else if (accepte)
            injecter_entree(*e, *zone, echelle);
        else
            signaler_entree_jetee(appel.appli, *e);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::controle
