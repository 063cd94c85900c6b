#include "jeux/fenetres_jeux.hpp"

#include "cadre/pont.hpp"
#include "cadre/theme_enregistre.hpp"
#include "coquille/dossiers_appli.hpp"
#include "documents/editeur.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "jeux/identifiants.hpp"
#include "jeux/placements.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zizuze::jeux {

namespace {

struct Demandes {
    std::mutex verrou;
    std::map<std::string, DemandeFermeture> table;
};

Demandes& demandes()
{
    static Demandes* d = new Demandes; // watchdogs may outlive main
    return *d;
}

std::atomic<std::int64_t>& delai_fermeture_ms()
{
    static std::atomic<std::int64_t> d{2500};
    return d;
}

// The page's close hook, acknowledged first; without a hook the page closes its window.
constexpr const char* SCRIPT_FERMETURE =
    "(function(){var i=window.__ZIZUZE__;"
    "try{if(i&&i.invoke){Promise.resolve(i.invoke('jeu_fermeture_recue')).catch(function(){});}}catch(e){}"
    "try{if(typeof window.__jeuFermer==='function'){window.__jeuFermer();}"
    "else if(i&&i.invoke){i.invoke('jeu_fermer_fenetre');}}catch(e){}})();";

void oublier(const std::string& label)
{
    auto& d = demandes();
    std::lock_guard garde(d.verrou);
    d.table.erase(label);
}

void surveiller_fermeture(cadre::Application appli, std::string label, std::uint32_t nombre)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(delai_fermeture_ms().load()));
    {
        auto& d = demandes();
        std::lock_guard garde(d.verrou);
        auto it = d.table.find(label);
        if (it == d.table.end() || it->second.recue || it->second.nombre != nombre)
            return;
    }
    if (auto f = appli.fenetre(label)) {
        std::fprintf(stderr, "jeux : la page %s ne répond pas à la fermeture, fenêtre détruite\n", label.c_str());
        (void)f->detruire();
    }
}

void demande_fermeture(const cadre::Application& appli, const cadre::Fenetre& fenetre, cadre::EvenementFenetre& e)
{
    e.empecher();
    const auto nombre = compter_demande_fermeture(fenetre.label(), std::chrono::steady_clock::now());
    if (nombre >= 3 || !fenetre.evaluer(SCRIPT_FERMETURE)) {
        (void)fenetre.detruire();
        return;
    }
    try {
        std::thread(surveiller_fermeture, appli, fenetre.label(), nombre).detach();
    } catch (const std::system_error&) {
        // Without a watchdog the request simply has no time limit.
    }
}

void suivre(const cadre::Application& appli, const cadre::Fenetre& fenetre, const std::string& jeu)
{
    auto plein_ecran = std::make_shared<std::atomic<bool>>(false);
    const std::string label = fenetre.label();
    fenetre.sur_evenement([appli, label, jeu, plein_ecran](cadre::EvenementFenetre& e) {
        using S = cadre::EvenementFenetre::Sorte;
        if (e.sorte == S::detruite) {
            oublier(label);
            if (auto principale = appli.fenetre("main"))
                (void)principale->evaluer(cadre::script_evenement("jeu-ferme", jeu));
            return;
        }
        auto f = appli.fenetre(label);
        if (!f)
            return;
        switch (e.sorte) {
        case S::deplacee:
        case S::redimensionnee: {
            noter_placement_jeu(*f, jeu);
            auto etat = f->etat();
            const bool plein = etat && etat->plein_ecran;
            if (plein_ecran->exchange(plein) != plein)
                (void)f->evaluer(cadre::script_evenement("plein-ecran", plein));
            break;
        }
        case S::focus:
            fenetre_principale::signaler_fenetre_devant(*f, e.focus);
            break;
        case S::fermeture_demandee:
            demande_fermeture(appli, *f, e);
            break;
        case S::detruite:
            break;
        }
    });
}

void devant(const cadre::Fenetre& f)
{
    (void)f.montrer();
    (void)f.restaurer();
    (void)f.focus();
}

} // namespace

std::uint32_t compter_demande_fermeture(const std::string& label, std::chrono::steady_clock::time_point maintenant)
{
    auto& d = demandes();
    std::lock_guard garde(d.verrou);
    auto [it, nouveau] = d.table.try_emplace(label, DemandeFermeture{0, false, maintenant});
    auto& demande = it->second;
    if (demande.nombre == 0 || maintenant - demande.debut > std::chrono::seconds(6))
        demande = {1, false, maintenant};
    else
        demande = {demande.nombre + 1, false, demande.debut};
    return demande.nombre;
}

void fermeture_recue(const std::string& label)
{
    auto& d = demandes();
    std::lock_guard garde(d.verrou);
    if (auto it = d.table.find(label); it != d.table.end())
        it->second.recue = true;
}

std::expected<std::string, std::string> ouvrir_fenetre_jeu(const cadre::Application& appli, const std::string& jeu,
                                                           const std::string& requete, const std::string& titre)
{
    if (!jeu_id_valide(jeu) || !requete_jeu_valide(requete))
        return std::unexpected("demande refusée");
    const std::string label = std::string(PREFIXE_JEU) + jeu;
    if (auto f = appli.fenetre(label)) {
        devant(*f);
        if (!requete.empty())
            (void)f->evaluer("if(typeof window.__jeuDemande==='function'){window.__jeuDemande(" + cadre::json_pour_script(requete) + ");}");
        return "devant";
    }
    const std::string page = requete.empty() ? "/jeu?jeu=" + jeu : "/jeu?jeu=" + jeu + "&" + requete;
    auto ouverte = documents::ouvrir_fenetre_editeur(appli, label, page, nettoyer_titre_page(titre), false, true);
    if (!ouverte) {
        if (appli.fenetre(label))
            return "devant";
        return std::unexpected(ouverte.error());
    }
    if (!ouverte->creee)
        return "devant";
    const auto& fenetre = ouverte->fenetre;
    if (auto placement = placement_jeu(jeu))
        if (auto ecrans = appli.ecrans())
            fenetre_placement_appliquer(fenetre, *placement, *ecrans);
    (void)fenetre.montrer();
    (void)fenetre.focus();
    cadre::appliquer_theme_enregistre(fenetre);
    suivre(appli, fenetre, jeu);
    coquille::journal_diagnostic("jeux : fenêtre ouverte pour « " + jeu + " »");
    return "ouverte";
}

std::expected<void, std::string> reduire_jeu(const cadre::Fenetre& fenetre)
{
    auto etat = fenetre.etat();
    if (!(etat && etat->plein_ecran))
        return fenetre.appliquer(cadre::op::Reduire{});
    if (auto r = fenetre.appliquer(cadre::op::PleinEcran{false}); !r)
        return r;
    try {
        std::thread([fenetre] {
            using namespace std::chrono_literals;
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(50ms);
                auto e = fenetre.etat();
                if (!e || !e->plein_ecran)
                    break;
            }
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(400ms);
                (void)fenetre.appliquer(cadre::op::Reduire{});
                std::this_thread::sleep_for(150ms);
                auto e = fenetre.etat();
                if (!e || e->reduite)
                    break;
            }
        }).detach();
    } catch (const std::system_error&) {
        // The window is simply left out of full screen.
    }
    return {};
}

void jeux_essai_delai_fermeture(std::chrono::milliseconds delai)
{
    delai_fermeture_ms() = delai.count();
}

} // namespace zizuze::jeux
