#include "musique/partage/branchement.hpp"

#include <nlohmann/json.hpp>

#include "ecrans/contexte.hpp"
#include "ecrans/reglages.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/partage/actions.hpp"
#include "musique/partage/billets.hpp"
#include "musique/partage/routes.hpp"
#include "outils_media/chemins.hpp"
#include "veille/veille.hpp"

namespace zizuze::musique::partage {

FournisseurMusique fournisseur_programme(std::weak_ptr<Musique> musique)
{
    FournisseurMusique f;
    f.lire_bibliotheque = [musique]()
        -> std::expected<std::pair<std::vector<std::filesystem::path>, std::vector<MorceauMusique>>, std::string> {
        auto etat = musique.lock();
        if (!etat)
            return std::unexpected(std::string("bibliothèque absente"));
        auto copie = musique_copie_index(*etat);
        if (!copie)
            return std::unexpected(copie.error());
        return std::make_pair(std::move(copie->dossiers), std::move(copie->titres));
    };
    f.chemin_pochettes = []() -> std::optional<std::filesystem::path> {
        auto d = dossier_pochettes();
        return d ? std::optional(*d) : std::nullopt;
    };
    f.dossier_donnees = []() -> std::expected<std::filesystem::path, std::string> {
        if (auto d = ecrans::dossier_donnees_ecrans())
            return *d;
        return std::unexpected(std::string("dossier de données introuvable"));
    };
    f.chemin_ffmpeg = [] { return outils_media::contexte_chemin_ffmpeg(); };
    f.ecoute_debut = [] { veille::veille_musique_debut(); };
    f.ecoute_fin = [] { veille::veille_delai_grace_musique(true); };
    return f;
}

void brancher_partage_musique(std::weak_ptr<Musique> musique)
{
    auto& crochets = ecrans::crochets_ecrans();
    crochets.creer_contexte_musique = [musique](const std::array<std::uint8_t, 32>& cle) {
        auto c = std::make_shared<ecrans::ContexteMusique>();
        c->cle = cle;
        c->fournisseur = fournisseur_programme(musique);
        return c;
    };
    crochets.oublier_catalogue_partage = [](ecrans::ContexteMusique& c) { oublier_catalogue_partage(c); };
    auto& routes = ecrans::routes_ecrans();
    routes.musique = routes_musique;
    routes.action_partage_musique = [](ecrans::ContexteMusique& c, const nlohmann::json& corps) {
        return action_partage_musique(c, corps);
    };
    routes.billet_musique = [](ecrans::ContexteServeur& c, const std::optional<ecrans::CleBillets>& cle,
                               std::string_view billet,
                               std::int64_t maintenant) -> std::variant<std::shared_ptr<AccesMusique>, std::uint16_t> {
        if (!c.musique)
            return std::uint16_t{503};
        std::optional<std::array<std::uint8_t, 32>> octets;
        if (cle)
            octets = cle->octets;
        return lire_jeton_partage_musique(*c.musique, octets, billet, maintenant, std::nullopt);
    };
}

} // namespace zizuze::musique::partage
