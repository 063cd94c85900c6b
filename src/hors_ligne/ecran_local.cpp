#include "hors_ligne/ecran_local.hpp"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "hors_ligne/etat.hpp"
#include "hors_ligne/sonde.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::hors_ligne {

namespace {

std::uint16_t port_effectif(const cadre::AdresseAnalysee& a)
{
    return a.port.value_or(a.schema == "https" ? 443 : 80);
}

void ligne(const std::string& texte)
{
    fmt::print(stderr, "{}\n", texte);
}

} // namespace

std::string adresse_ecran_local()
{
    return cadre::Application::url_page_propre("hors-ligne/index.html");
}

void hors_ligne_poser_etat(const cadre::Application& appli, const std::string& adresse)
{
    auto etat = appli.etat<HorsLigne>();
    if (!etat)
        return;
    auto g = etat->dernier_echec.verrouiller();
    if (!g.empoisonne())
        *g = adresse;
}

void lancer_hors_ligne_demarrage(const cadre::Application& appli)
{
    (void)hors_ligne_lancer_fil(appli, "hors-ligne-demarrage", [appli] {
        bool joignable = hors_ligne_sonder(appli, SONDE_DEMARRAGE_S);
        auto etat = appli.etat<HorsLigne>();
        if (!joignable && etat && !etat->site_vu.load() && !etat->fin.load())
            hors_ligne_montrer_ecran_local(appli);
    });
}

void brancher_suivi_echecs(const cadre::Application& appli, const cadre::Fenetre& principale)
{
    auto r = principale.sur_echec_chargement(
        [appli](const cadre::EchecChargement& e) { hors_ligne_echec_navigation(appli, e); });
    if (!r)
        ligne("hors ligne : vue web WebKitGTK inaccessible : " + r.error());
    else
        ligne("hors ligne : suivi des échecs de chargement branché (WebKitGTK)");
}

bool adresse_du_site(const std::string& echec, const std::string& base)
{
    auto e = cadre::analyser_url(echec);
    auto b = cadre::analyser_url(base);
    if (!e || !b)
        return false;
    if (e->schema != "https" && e->schema != "http")
        return false;
    if (e->hote.empty() || b->hote.empty() || e->hote != b->hote)
        return false;
    return port_effectif(*e) == port_effectif(*b);
}

void hors_ligne_echec_navigation(const cadre::Application& appli, const cadre::EchecChargement& echec)
{
    auto etat = appli.etat<HorsLigne>();
    if (!etat)
        return;
    ligne(fmt::format("hors ligne : WebKitGTK, échec de navigation ({} {})", echec.domaine, echec.code));
    std::optional<std::string> adresse;
    if (!echec.url.empty() && cadre::analyser_url(echec.url))
        adresse = echec.url;
    if (etat->ecran_local.load())
        return;
    const std::string base = coquille::url_du_site();
    if (!cadre::analyser_url(base))
        return;
    if (adresse && !adresse_du_site(*adresse, base))
        return;
    const std::uint64_t n = etat->navigations.load();
    ligne(fmt::format("hors ligne : chargement échoué ({}), sonde du site", adresse.value_or("?")));
    (void)hors_ligne_lancer_fil(appli, "hors-ligne-echec", [appli, adresse, n] {
        if (hors_ligne_sonder(appli, SONDE_S))
            return;
        auto etat = appli.etat<HorsLigne>();
        // The user moved on meanwhile, another check switched already, or the program quits.
        if (!etat || etat->navigations.load() != n || etat->ecran_local.load() || etat->fin.load())
            return;
        if (adresse)
            hors_ligne_poser_etat(appli, *adresse);
        ligne("hors ligne : site injoignable en cours de session, écran local");
        hors_ligne_montrer_ecran_local(appli);
    });
}

void hors_ligne_montrer_ecran_local(const cadre::Application& appli)
{
    auto f = appli.fenetre(LABEL_PRINCIPALE);
    auto etat = appli.etat<HorsLigne>();
    if (!f || !etat)
        return;
    // Set first: the navigation handler lets the local address through only then.
    etat->ecran_local.store(true);
    if (auto r = f->appliquer(cadre::op::Naviguer{adresse_ecran_local()}); !r) {
        ligne("hors ligne : écran local impossible : " + r.error());
        etat->ecran_local.store(false);
    }
}

void hors_ligne_revenir_au_site(const cadre::Application& appli)
{
    auto etat = appli.etat<HorsLigne>();
    if (!etat || !etat->ecran_local.exchange(false))
        return;
    etat->site_vu.store(false);
    std::optional<std::string> cible;
    {
        auto g = etat->dernier_echec.verrouiller();
        if (!g.empoisonne())
            cible = *g;
    }
    if (!cible) {
        std::string base = coquille::url_du_site();
        if (!cadre::analyser_url(base))
            return;
        cible = base;
    }
    auto f = appli.fenetre(LABEL_PRINCIPALE);
    if (!f)
        return;
    (void)f->appliquer(cadre::op::Titre{"Zizuze"});
    if (auto r = f->appliquer(cadre::op::Naviguer{*cible}); !r)
        ligne("hors ligne : retour au site impossible : " + r.error());
}

} // namespace zizuze::hors_ligne
