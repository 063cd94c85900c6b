#include "demarrage/commandes.hpp"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/appli/commandes_coquille.hpp"
#include "cadre/appli/exiger.hpp"
#include "cadre/url.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/site.hpp"
#include "coquille/texte.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::demarrage {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// The site's base address with the target path ("/a?b#c") in place of its own path, query
// and fragment. A target that is not a plain path of the site is left out.
std::string adresse_avec_cible(const std::string& base, const std::optional<std::string>& cible)
{
    if (!cible || !cible->starts_with('/') || cible->starts_with("//") ||
        cible->find('\\') != std::string::npos)
        return base;
    for (unsigned char c : *cible)
        if (c <= 0x20 || c == 0x7f)
            return base;
    auto a = cadre::analyser_url(base);
    auto origine = a ? cadre::origine_de(*a) : std::nullopt;
    return origine ? *origine + *cible : base;
}

} // namespace

void maj_telecharger(cadre::Appel& appel)
{
    // Starting the download belongs to the update module; the answer is the current status
    // (the same guard and record as maj_etat).
    appli::maj_etat(appel);
}

void maj_regler_auto(cadre::Appel& appel)
{
    cadre::Extraction x(appel);
    auto r = [&]() -> std::expected<void, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        if (auto e = appli::exiger_principale(fenetre->label()); !e)
            return e;
        auto dossier = coquille::dossier_donnees_cadre();
        if (!dossier)
            return std::unexpected("dossier de configuration introuvable");
        if (auto e = plateforme::creer_dossiers_prives(*dossier); !e)
            return std::unexpected(std::system_category().message(e.error()));
        if (auto e = plateforme::remplacer_fichier(*dossier / "maj-auto.txt", *actif ? "oui" : "non"); !e)
            return std::unexpected(std::system_category().message(e.error()));
        // Starting a waiting download at once belongs to the update module.
        return {};
    }();
    if (!r) {
        appel.reponse.erreur(r.error());
        return;
    }
    appli::maj_etat(appel);
}

void recreer_principale(const cadre::Application& appli, std::optional<std::string> cible)
{
    auto docs = appli.etat<documents::DocumentsAPart>();
    // Once the documents are closing, the messaging window stays given up.
    if (docs && docs->fermeture_en_cours.load())
        return;
    lancer_fil_ou_arreter([appli, docs, cible = std::move(cible)] {
        // Several callers at once (icon click, second launch) take turns: the first
        // recreates the window, the others find it there and only send it to their target.
        static std::mutex verrou;
        std::lock_guard g(verrou);
        if (docs && docs->fermeture_en_cours.load())
            return;
        if (!appli.icone_barre_existe(ID_ICONE_BARRE)) {
            if (auto r = menu_barre_etat(appli); !r)
                fmt::print(stderr, "documents à part : icône non recréée ({})\n", r.error());
        }
        if (!appli.fenetre(LABEL_PRINCIPALE)) {
            std::string adresse = adresse_avec_cible(coquille::url_du_site(), cible);
            std::expected<cadre::Fenetre, std::string> f = std::unexpected(std::string());
            // When the loop has ended, its answer is the cause.
            if (auto e = appli.executer_principal([&] { f = creer_fenetre_principale(appli, adresse, true); }); !e)
                f = std::unexpected(e.error());
            if (!f) {
                fmt::print(stderr, "documents à part : messagerie non recréée ({})\n", f.error());
                return;
            }
        } else if (cible) {
            if (auto f = appli.fenetre(LABEL_PRINCIPALE))
                (void)f->evaluer(script_aller(*cible));
        }
        if (docs)
            docs->messagerie_a_recreer = false;
        montrer_principale(appli);
    });
}

void messagerie_rouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (auto r = appli::exiger_document_a_part(fenetre->label()); !r)
            return std::unexpected(r.error());
        recreer_principale(x.appli());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::demarrage
