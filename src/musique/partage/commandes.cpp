#include "musique/partage/commandes.hpp"

#include <nlohmann/json.hpp>

#include "coquille/fenetres_reservees.hpp"
#include "ecrans/commandes/cadre_commun.hpp"
#include "ecrans/reglages.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/partage/actions.hpp"
#include "musique/partage/dossiers.hpp"
#include "musique/partage/service_lan.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;

namespace {

struct Preparation {
    std::filesystem::path dossier;
    std::vector<DossierPartage> dossiers;
};

std::expected<Preparation, std::string> preparer_partages_musique(cadre::Extraction& x, ecrans::DonneesEcrans& d)
{
    auto cle = ecrans::cle_musique(d);
    if (!cle)
        return std::unexpected(cle.error());
    auto dossier = ecrans::dossier_donnees_ecrans();
    if (!dossier)
        return std::unexpected(std::string("dossier de données introuvable"));
    auto musique = x.etat<Musique>();
    if (!musique)
        return std::unexpected(musique.error());
    auto copie = musique_copie_index(**musique);
    if (!copie)
        return std::unexpected(copie.error());
    return Preparation{*dossier, lister_dossiers_bibliotheque(copie->dossiers, copie->titres, *cle)};
}

std::expected<void, std::string> sauver_partages_musique(ecrans::DonneesEcrans& d, const std::filesystem::path& dossier,
                                                         const PartagesMusique& partages)
{
    if (auto r = ecrire_partages_musique(dossier, partages); !r)
        return r;
    if (auto m = musique_gardee(d))
        oublier_catalogue_partage(*m);
    return {};
}

// The common steps; `changer` makes the command's own change on the store read from the file.
// `refus`: a faulty argument, answered first; `apres_fenetre`: a refusal due once the
// window is known to be the main one, before any lock.
template <class F>
void commande_partages(cadre::Appel& appel, bool verrouiller, std::optional<std::string> refus,
                       std::optional<std::string> apres_fenetre, F&& changer)
{
    ecrans::commande_ecrans(appel, [&](cadre::Extraction& x) -> std::expected<json, std::string> {
        if (refus)
            return std::unexpected(*refus);
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        if (apres_fenetre)
            return std::unexpected(*apres_fenetre);
        auto prise = ecrans::prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        std::unique_lock<std::mutex> verrou;
        if (verrouiller)
            verrou = std::unique_lock(verrou_partages());
        auto prep = preparer_partages_musique(x, d);
        if (!prep)
            return std::unexpected(prep.error());
        auto store = lire_partages_musique(prep->dossier);
        if (auto r = changer(d, *prep, store); !r)
            return std::unexpected(r.error());
        return partages_musique_json(store, prep->dossiers);
    });
}

} // namespace

void musique_partages_etat(cadre::Appel& appel)
{
    commande_partages(appel, false, std::nullopt, std::nullopt, [](auto&, const Preparation&, PartagesMusique&) -> std::expected<void, std::string> {
        return {};
    });
}

void musique_partages_ecrire(cadre::Appel& appel)
{
    cadre::Extraction a(appel);
    auto compte = a.argument<std::string>("compte");
    auto partage = a.argument<json>("partage");
    const auto refus = !compte ? std::optional<std::string>(compte.error()) : !partage ? std::optional(partage.error()) : std::nullopt;
    commande_partages(appel, true, refus, std::nullopt, [&](ecrans::DonneesEcrans& d, const Preparation& p,
                                       PartagesMusique& store) -> std::expected<void, std::string> {
        auto nouveau = valider_partage_musique(*partage, p.dossiers);
        if (!nouveau)
            return std::unexpected(nouveau.error());
        if (auto r = partages_fixer_compte(store, *compte); !r)
            return r;
        if (auto r = partages_ajouter(store, std::move(*nouveau)); !r)
            return r;
        return sauver_partages_musique(d, p.dossier, store);
    });
}

void musique_partages_retirer(cadre::Appel& appel)
{
    cadre::Extraction a(appel);
    auto id = a.argument<std::string>("id");
    const auto refus = !id ? std::optional(id.error()) : std::nullopt;
    commande_partages(appel, true, refus, std::nullopt, [&](ecrans::DonneesEcrans& d, const Preparation& p,
                                       PartagesMusique& store) -> std::expected<void, std::string> {
        if (!partages_retirer(store, *id))
            return {};
        return sauver_partages_musique(d, p.dossier, store);
    });
}

void musique_partages_garder(cadre::Appel& appel)
{
    cadre::Extraction a(appel);
    auto compte = a.argument<std::string>("compte");
    auto ids = a.argument<std::vector<std::string>>("ids");
    const auto refus = !compte ? std::optional<std::string>(compte.error()) : !ids ? std::optional(ids.error()) : std::nullopt;
    const auto trop = ids && ids->size() > 1000 ? std::optional<std::string>("liste trop longue") : std::nullopt;
    commande_partages(appel, true, refus, trop, [&](ecrans::DonneesEcrans& d, const Preparation& p,
                                       PartagesMusique& store) -> std::expected<void, std::string> {
        const auto avant = store;
        if (auto r = partages_fixer_compte(store, *compte); !r)
            return r;
        partages_garder(store, *ids);
        if (store == avant)
            return {};
        return sauver_partages_musique(d, p.dossier, store);
    });
}

void musique_partages_telechargement(cadre::Appel& appel)
{
    cadre::Extraction a(appel);
    auto id = a.argument<std::string>("id");
    auto telechargement = a.argument<bool>("telechargement");
    const auto refus = !id ? std::optional<std::string>(id.error()) : !telechargement ? std::optional(telechargement.error()) : std::nullopt;
    commande_partages(appel, true, refus, std::nullopt, [&](ecrans::DonneesEcrans& d, const Preparation& p,
                                       PartagesMusique& store) -> std::expected<void, std::string> {
        for (auto& s : store.partages)
            if (plateforme::egal_sans_casse_ascii(s.id, *id)) {
                if (s.telechargement == *telechargement)
                    return {};
                s.telechargement = *telechargement;
                return sauver_partages_musique(d, p.dossier, store);
            }
        return {};
    });
}

} // namespace zizuze::musique::partage
