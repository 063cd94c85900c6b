#include "mediatheque/analyse/passe.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/analyse/affiches_etape.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/analyse/identification_etape.hpp"
#include "mediatheque/analyse/parcours_bibliotheque.hpp"
#include "mediatheque/analyse/reperes_etape.hpp"
#include "mediatheque/analyse/sonde_etape.hpp"
#include "lecteur/encodeurs.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/passes/passe_commune.hpp"

#include <cstdlib>

namespace zizuze::mediatheque::analyse {

namespace {

// Set to any valid text: no identification and no online enrichment.
bool hors_ligne()
{
    const char* v = std::getenv("ZIZUZE_MEDIATHEQUE_HORS_LIGNE");
    return v != nullptr && coquille::utf8_valide(v);
}

} // namespace

std::expected<void, std::string> travail_passe(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc)
{
    std::vector<mediatheque::DossierMediatheque> dossiers;
    mediatheque::CleInstallation cle{};
    std::optional<std::filesystem::path> ffmpeg;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        mediatheque::mediatheque_charger(contexte.dossier, *etat);
        if (etat->outils)
            ffmpeg = etat->outils->ffmpeg;
        etape_poser(*etat, "parcours");
        dossiers = etat->dossiers;
        if (dossiers.empty())
            return std::unexpected("aucun dossier");
        const auto c = mediatheque::cle_depuis_base64(etat->reglage.cle);
        if (!c)
            return std::unexpected("clé absente");
        cle = *c;
    }
    // A phone's first video then does not wait for the encoder tests.
    if (ffmpeg)
        lecteur::encodeurs_preparer(*ffmpeg);

    auto parcours = dossiers_parcourir(dossiers, *contexte.arret);
    // A walk cut short by the stop request does not replace anything.
    if (parcours.interrompu)
        return {};
    if (!entrees_fusionner(contexte, std::move(parcours), cle, dossiers))
        return {};
    mediatheque::PasseReseau passe{contexte, nom_pc};
    mediatheque::reconstruire_et_enregistrer(passe);

    if (videos_sonder(contexte, dossiers_virtuels(dossiers), nom_pc))
        return {};
    if (!hors_ligne())
        videos_identifier(contexte, nom_pc);
    if (affiches_preparer(contexte))
        return {};
    reperes_calculer(contexte, nom_pc);

    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        etape_poser(*etat, "pret");
    }
    mediatheque::catalogue_reconstruire(contexte, nom_pc);
    return {};
}

} // namespace zizuze::mediatheque::analyse
