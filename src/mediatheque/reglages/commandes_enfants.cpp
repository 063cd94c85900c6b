#include "mediatheque/reglages/commandes_enfants.hpp"

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/mod/vues.hpp"

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using Contexte = std::shared_ptr<mediatheque::ContexteMediatheque>;


// The settings changed and saved, the catalogue rebuilt: the library's view.
template <class Changer>
std::expected<cadre::ReponseIpc, std::string> regler_puis_reconstruire(mediatheque::ContexteMediatheque& m,
                                                                       Changer&& changer)
{
    auto r = mediatheque::reglage_changer(m, coquille::nom_du_pc(), [&](mediatheque::Reglage& reglage) {
        changer(reglage);
        return std::expected<void, std::string>{};
    });
    if (!r)
        return std::unexpected(r.error());
    return cadre::ReponseIpc::json(mediatheque::mediatheque_etat_json(m, mediatheque::AvecCle::non));
}

} // namespace

void mediatheque_resume_enfants(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, std::shared_ptr<ContexteMediatheque> m)
                                    -> std::expected<cadre::ReponseIpc, std::string> {
        std::uint64_t nouveaux = 0, a_trier = 0;
        {
            auto etat = mediatheque::mediatheque_verrouiller(*m);
            if (const auto* c = etat->catalogue.get()) {
                nouveaux = c->nouveaux;
                a_trier = c->a_trier;
            }
        }
        return cadre::ReponseIpc::json(Json{{"aTri", a_trier}, {"nouveaux", nouveaux}});
    });
}

void mediatheque_regler_enfants(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto dossiers = x.optionnel<std::vector<std::string>>("dossiers");
        if (!dossiers)
            return std::unexpected(dossiers.error());
        auto automatique = x.optionnel<bool>("auto");
        if (!automatique)
            return std::unexpected(automatique.error());
        auto m = prelude_mediatheque(x);
        if (!m)
            return std::unexpected(m.error());
        return regler_puis_reconstruire(**m, [&](mediatheque::Reglage& r) {
            if (*dossiers)
                r.enfants = mediatheque::dossiers_normaliser(**dossiers);
            if (*automatique)
                r.auto_enfants = **automatique;
        });
    });
}

void mediatheque_regler(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto famille = x.argument<std::vector<std::string>>("famille");
        if (!famille)
            return std::unexpected(famille.error());
        auto m = prelude_mediatheque(x);
        if (!m)
            return std::unexpected(m.error());
        const auto normalisee = mediatheque::dossiers_normaliser(*famille);
        return regler_puis_reconstruire(**m, [&](mediatheque::Reglage& r) { r.famille = normalisee; });
    });
}

} // namespace zizuze::mediatheque
