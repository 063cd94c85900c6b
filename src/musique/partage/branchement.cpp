#include "musique/partage/branchement.hpp"

#include "ecrans/reglages.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/partage/service_lan.hpp"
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
    brancher_service_lan(fournisseur_programme(std::move(musique)));
}

} // namespace zizuze::musique::partage
