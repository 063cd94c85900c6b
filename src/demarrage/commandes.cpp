#include "demarrage/commandes.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/appli/commandes_coquille.hpp"
#include "cadre/appli/exiger.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/site.hpp"
#include "coquille/texte.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"

namespace zizuze::demarrage {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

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
        std::error_code ec;
        std::filesystem::create_directories(*dossier, ec);
        if (ec)
            return std::unexpected(ec.message());
        std::ofstream f(*dossier / "maj-auto.txt", std::ios::binary | std::ios::trunc);
        if (!f)
            return std::unexpected(std::strerror(errno ? errno : EIO));
        f << (*actif ? "oui" : "non");
        f.close();
        if (!f)
            return std::unexpected(std::strerror(errno ? errno : EIO));
        // Starting a waiting download at once belongs to the update module.
        return {};
    }();
    if (!r) {
        appel.reponse.erreur(r.error());
        return;
    }
    appli::maj_etat(appel);
}

void recreer_principale(const cadre::Application& appli)
{
    // Several callers at once (icon click, second launch) recreate it once.
    static std::atomic<bool> en_cours{false};
    if (en_cours.exchange(true))
        return;
    lancer_fil_ou_arreter([appli] {
        struct Fin {
            ~Fin() { en_cours = false; }
        } fin;
        auto docs = appli.etat<documents::DocumentsAPart>();
        if (!appli.icone_barre_existe(ID_ICONE_BARRE)) {
            if (auto r = menu_barre_etat(appli); !r)
                fmt::print(stderr, "documents : icône de la barre non recréée : {}\n", r.error());
        }
        if (!appli.fenetre(LABEL_PRINCIPALE)) {
            std::expected<cadre::Fenetre, std::string> f = std::unexpected(std::string());
            (void)appli.executer_principal(
                [&] { f = creer_fenetre_principale(appli, coquille::url_du_site(), true); });
            if (!f) {
                fmt::print(stderr, "documents : fenêtre principale non recréée : {}\n", f.error());
                return;
            }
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
