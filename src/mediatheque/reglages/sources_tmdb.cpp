#include "mediatheque/reglages/sources_tmdb.hpp"

#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/mod/vues.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "trousseau/secrets.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

constexpr const char* SANS_DOSSIER = "dossier de données introuvable";

void erreur_tmdb_oublier(ContexteMediatheque& contexte)
{
    auto etat = mediatheque_verrouiller(contexte);
    etat->cache.enrichi.tmdb_erreur.reset();
}

} // namespace

std::expected<Json, std::string> regler_sources(ContexteMediatheque& contexte, std::optional<bool> resume_ia,
                                                const std::string& nom_pc)
{
    auto r = reglage_changer(contexte, nom_pc, [&](Reglage& reglage) -> std::expected<void, std::string> {
        if (resume_ia)
            reglage.resume_ia = *resume_ia;
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return mediatheque_etat_json(contexte, AvecCle::non);
}

std::expected<Json, std::string> tmdb_enregistrer(std::shared_ptr<ContexteMediatheque> contexte,
                                                  std::string_view cle_collee, const std::string& nom_pc)
{
    const std::string cle = tmdb_cle_nettoyer(cle_collee);
    Json verdict = tmdb_verifier_cle(contexte->dossier, cle);
    if (verdict.value("ok", false) != true)
        return verdict;
    if (!contexte->dossier)
        return std::unexpected(std::string(SANS_DOSSIER));
    if (auto r = trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, cle, "Clé TMDB"); !r)
        return std::unexpected(masquer_cle(r.error(), cle));
    erreur_tmdb_oublier(*contexte);
    fil_travail_lancer(std::move(contexte), nom_pc);
    return verdict;
}

std::expected<Json, std::string> tmdb_effacer(ContexteMediatheque& contexte)
{
    if (!contexte.dossier)
        return std::unexpected(std::string(SANS_DOSSIER));
    if (auto r = trousseau::secret_effacer(tmdb_trousseau_service, tmdb_trousseau_compte); !r)
        return std::unexpected(r.error());
    erreur_tmdb_oublier(contexte);
    return mediatheque_etat_json(contexte, AvecCle::non);
}

} // namespace zizuze::mediatheque
