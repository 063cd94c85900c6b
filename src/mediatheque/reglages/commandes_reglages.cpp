#include "mediatheque/reglages/commandes_reglages.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/reglages/sagas_edition.hpp"
#include "mediatheque/reglages/sources_tmdb.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

using Json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;
using Contexte = std::shared_ptr<ContexteMediatheque>;

namespace {

Resultat vers_reponse(std::expected<Json, std::string> r)
{
    if (!r)
        return std::unexpected(std::move(r.error()));
    return cadre::ReponseIpc::json(std::move(*r));
}

} // namespace

void mediatheque_regler_sources(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto resume_ia = x.optionnel<bool>("resumeIa");
        if (!resume_ia)
            return std::unexpected(resume_ia.error());
        return vers_reponse(regler_sources(*c, *resume_ia, coquille::nom_du_pc()));
    });
}

void mediatheque_tmdb_verifier(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto cle = x.optionnel<std::string>("cle");
        if (!cle)
            return std::unexpected(cle.error());
        // A network request: on a blocking worker.
        return vers_reponse(cadre::attendre_bloquant(x.appli(), [c, cle = std::move(*cle)]() -> std::expected<Json, std::string> {
            return tmdb_verifier_cle(c->dossier, cle);
        }));
    });
}

void mediatheque_tmdb_enregistrer(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto cle = x.argument<std::string>("cle");
        if (!cle)
            return std::unexpected(cle.error());
        const std::string nom_pc = coquille::nom_du_pc();
        const std::string nettoyee = tmdb_cle_nettoyer(*cle);
        auto r = cadre::attendre_bloquant(x.appli(), [c, nettoyee, nom_pc]() { return tmdb_enregistrer(c, nettoyee, nom_pc); });
        // Whatever failed on the way, the key is not shown.
        if (!r)
            return std::unexpected(masquer_cle(r.error(), nettoyee));
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void mediatheque_tmdb_effacer(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, Contexte c) -> Resultat { return vers_reponse(tmdb_effacer(*c)); });
}

void mediatheque_regler_saga(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        // Anything but an object behaves as an object without keys ("action inconnue").
        auto corps = x.optionnel<Json>("corps");
        if (!corps)
            return std::unexpected(corps.error());
        return vers_reponse(regler_saga(*c, corps->value_or(Json()), coquille::nom_du_pc()));
    });
}

} // namespace zizuze::mediatheque
