#include "musique/commandes/dossiers.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "musique/bibliotheque/lancement.hpp"
#include "musique/bibliotheque/vues.hpp"
#include "musique/commandes/gardes.hpp"

namespace zizuze::musique {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;
using Garde = std::expected<void, std::string> (*)(std::string_view);
using Vue = std::expected<nlohmann::json, std::string> (*)(Musique&);
enum class Travail { aucun, actualiser, ajouter, retirer };

// One body for the eight commands: check, work, then the page's view.
void commande_dossiers(cadre::Appel& appel, Garde garde, Vue vue, Travail travail, bool vue_bloquante)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = garde(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        std::uint64_t rang = 0;
        if (travail == Travail::retirer) {
            auto r = x.argument<std::uint64_t>("rang");
            if (!r)
                return std::unexpected(r.error());
            rang = *r;
        }
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        switch (travail) {
        case Travail::actualiser: relire_tout(appel.appli); break;
        case Travail::ajouter:
            if (auto r = ajouter_dossier_musique(appel.appli, appel.requete.fenetre); !r)
                return std::unexpected(r.error());
            break;
        case Travail::retirer:
            if (auto r = retirer_dossier_musique(appel.appli, rang); !r)
                return std::unexpected(r.error());
            break;
        case Travail::aucun: break;
        }
        auto e = *etat;
        auto v = vue_bloquante ? appel.appli.runtime().bloquant([e, vue] { return vue(*e); }).get() : vue(*e);
        if (!v)
            return std::unexpected(v.error());
        return cadre::ReponseIpc::json(std::move(*v));
    });
}

} // namespace

void musique_actualiser(cadre::Appel& a)
{
    commande_dossiers(a, exiger_fenetre_musique, vue_bibliotheque_musique, Travail::actualiser, false);
}
void musique_ajouter_dossier(cadre::Appel& a)
{
    commande_dossiers(a, exiger_fenetre_musique, vue_bibliotheque_musique, Travail::ajouter, false);
}
void musique_retirer_dossier(cadre::Appel& a)
{
    commande_dossiers(a, exiger_fenetre_musique, vue_bibliotheque_musique, Travail::retirer, false);
}
void musique_bibliotheque(cadre::Appel& a)
{
    commande_dossiers(a, exiger_fenetres_musique, vue_bibliotheque_musique, Travail::aucun, true);
}
void musique_reglages_actualiser(cadre::Appel& a)
{
    commande_dossiers(a, coquille::exiger_principale, vue_reglages_musique, Travail::actualiser, false);
}
void musique_reglages_ajouter_dossier(cadre::Appel& a)
{
    commande_dossiers(a, coquille::exiger_principale, vue_reglages_musique, Travail::ajouter, false);
}
void musique_reglages_retirer_dossier(cadre::Appel& a)
{
    commande_dossiers(a, coquille::exiger_principale, vue_reglages_musique, Travail::retirer, false);
}
void musique_reglages_etat(cadre::Appel& a)
{
    commande_dossiers(a, coquille::exiger_principale, vue_reglages_musique, Travail::aucun, true);
}

} // namespace zizuze::musique
