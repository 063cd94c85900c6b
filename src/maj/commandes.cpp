#include "maj/commandes.hpp"

#include <system_error>

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "cadre/arguments.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "maj/dossier.hpp"
#include "maj/installation.hpp"
#include "maj/programme.hpp"
#include "maj/statut.hpp"
#include "maj/telechargement.hpp"
#include "maj/verification.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::maj {

namespace {

using cadre::Extraction;
using cadre::ReponseIpc;
using Resultat = std::expected<ReponseIpc, std::string>;

// The update state, for a call from the main window.
std::expected<std::shared_ptr<Maj>, std::string> maj_de_principale(const Extraction& x)
{
    if (auto r = cadre::fenetre_gardee(x, coquille::exiger_principale); !r)
        return std::unexpected(r.error());
    return x.etat<Maj>();
}

// The switch a call from the main window sends (a window gone gives the framework's error
// first, then a missing switch, then another window).
std::expected<bool, std::string> actif_de_principale(const Extraction& x)
{
    auto p = cadre::lire_parametres(x, cadre::fenetre_appelante, cadre::requis<bool>("actif"));
    if (!p)
        return std::unexpected(p.error());
    auto& [fenetre, actif] = *p;
    if (auto r = coquille::exiger_principale(fenetre.label()); !r)
        return std::unexpected(r.error());
    return actif;
}

} // namespace

void maj_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        if (auto m = maj_de_principale(x); !m)
            return std::unexpected(m.error());
        return ReponseIpc::json_ecrit(maj_etat_actuel(contexte_de(x.appli())));
    });
}

void maj_sonnerie(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto actif = actif_de_principale(x);
        if (!actif)
            return std::unexpected(actif.error());
        auto g = sonnerie_depuis().verrouiller();
        if (!g.empoisonne()) {
            if (*actif)
                *g = std::chrono::steady_clock::now();
            else
                g->reset();
        }
        return ReponseIpc::json(nullptr);
    });
}

void maj_regler_auto(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto actif = actif_de_principale(x);
        if (!actif)
            return std::unexpected(actif.error());
        auto m = x.etat<Maj>();
        if (!m)
            return std::unexpected(m.error());
        auto c = contexte_de(x.appli());
        auto chemin = chemin_maj_auto(c);
        if (!chemin)
            return std::unexpected("dossier de configuration introuvable");
        std::error_code ec;
        std::filesystem::create_directories(chemin->parent_path(), ec);
        if (ec)
            return std::unexpected(ec.message());
        if (auto e = plateforme::remplacer_fichier(*chemin, *actif ? "oui" : "non"); !e)
            return std::unexpected(std::system_category().message(e.error()));
        if (*actif && (*m)->donnees.verrouiller()->phase == PhaseMaj::disponible)
            maj_lancer_verification(c);
        return ReponseIpc::json_ecrit(maj_etat_actuel(c));
    });
}

void maj_telecharger(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        if (auto m = maj_de_principale(x); !m)
            return std::unexpected(m.error());
        auto c = contexte_de(x.appli());
        maj_lancer_verification(c);
        return ReponseIpc::json_ecrit(maj_etat_actuel(c));
    });
}

void maj_verifier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        if (auto m = maj_de_principale(x); !m)
            return std::unexpected(m.error());
        auto c = contexte_de(x.appli());
        if (c.cle_publique) {
            auto r = cadre::attendre_bloquant(x.appli(), [c]() -> std::expected<void, std::string> {
                maj_chercher(c, true);
                return {};
            });
            if (!r)
                return std::unexpected(r.error());
        }
        return ReponseIpc::json_ecrit(maj_etat_actuel(c));
    });
}

void maj_installer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        if (auto m = maj_de_principale(x); !m)
            return std::unexpected(m.error());
        auto appli = x.appli();
        auto r = cadre::attendre_bloquant(appli, [appli] { return installer_avec_documents(appli); });
        if (!r)
            return std::unexpected(r.error());
        return ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::maj
