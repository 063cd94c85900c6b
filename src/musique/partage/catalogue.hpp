// What the PC's music looks like to phones and other accounts: the sharing state of a
// running server, the library snapshot under opaque ids, the access of one request and
// the catalogue text it may read.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/ecrans.hpp"
#include "ecrans/http/reponse.hpp"
#include "musique/magasin/morceau.hpp"
#include "musique/partage/partages.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::musique::partage {

// The seam to the library, the data folder, ffmpeg and the keep-awake service. The program
// fills it from its own states (branchement.cpp); tests give their own.
struct FournisseurMusique {
    std::function<std::expected<std::pair<std::vector<std::filesystem::path>, std::vector<MorceauMusique>>, std::string>()>
        lire_bibliotheque;
    std::function<std::optional<std::filesystem::path>()> chemin_pochettes;
    std::function<std::expected<std::filesystem::path, std::string>()> dossier_donnees;
    std::function<std::optional<std::filesystem::path>()> chemin_ffmpeg;
    // One more music listener from a phone, then its end (after the keep-awake grace delay).
    std::function<void()> ecoute_debut;
    std::function<void()> ecoute_fin;
};

PartagesMusique lire_partages(const FournisseurMusique& f);
std::expected<void, std::string> enregistrer_partages(const FournisseurMusique& f, const PartagesMusique& p);

// A catalogue text made once per snapshot and access; its gzip form is made on first need.
struct ReponseCatalogue {
    ReponseCatalogue(std::string texte, std::string tag) : corps(std::move(texte)), etiquette(std::move(tag)) {}
    ecrans::CorpsPartage corps;
    std::string etiquette; // 18 characters, the quotes included
};

struct CatalogueMusique {
    std::vector<MorceauMusique> morceaux; // ids replaced by opaque ids
    std::vector<std::filesystem::path> dossiers;
    std::vector<PartageMusique> partages;
    std::optional<std::string> compte;
    std::chrono::steady_clock::time_point construit;
    std::map<std::string, std::size_t, std::less<>> positions;
    std::uint64_t generation = 0;

    // Library folders in canonical form, computed once by their first user.
    const std::vector<std::filesystem::path>& racines() const;

    mutable std::mutex verrou_reponses;
    mutable std::map<std::string, std::shared_ptr<const ReponseCatalogue>> reponses;

private:
    mutable std::once_flag racines_faites_;
    mutable std::vector<std::filesystem::path> racines_;
};

struct AccesComplet {};
struct AccesDossier {
    std::filesystem::path dossier;
    bool telechargement = false;
};
struct AccesTitres {
    std::vector<std::string> ordre;
    std::set<std::string, std::less<>> ids;
    bool telechargement = false;
};

using Revocation = std::shared_ptr<std::atomic<bool>>;

struct EntreeRevocation {
    PartageMusique partage;
    Revocation revoque;
};

// The sharing state of the music served by the LAN server: kept with the server's data for the
// whole run (made when music is first served) and handed to each start's context.
struct EtatPartageMusique : ecrans::EtatExtension {
    std::array<std::uint8_t, 32> cle{};
    FournisseurMusique fournisseur;
    std::shared_ptr<std::atomic<std::uint32_t>> conversions = std::make_shared<std::atomic<std::uint32_t>>(0);

    plateforme::Verrou<std::shared_ptr<const CatalogueMusique>> cache;
    plateforme::Verrou<std::map<std::string, EntreeRevocation>> revocations;

    struct ListeDossiers {
        std::chrono::steady_clock::time_point fait;
        std::uint64_t generation = 0;
        std::shared_ptr<const std::string> texte;
    };
    plateforme::Verrou<std::optional<ListeDossiers>> cache_dossiers;

    struct SondeFfmpeg {
        std::optional<std::chrono::steady_clock::time_point> absent_depuis; // probed, not found
        std::optional<std::pair<std::filesystem::path, bool>> trouve;      // final
    };
    std::mutex verrou_sonde;
    SondeFfmpeg sonde;

    // Tests move the snapshot clock ahead.
    std::atomic<std::int64_t> avance_horloge_s{0};
    std::chrono::steady_clock::time_point maintenant() const
    {
        return std::chrono::steady_clock::now() + std::chrono::seconds(avance_horloge_s.load());
    }
};

// What one music request may reach.
struct AccesMusique {
    std::variant<AccesComplet, AccesDossier, AccesTitres> sorte;
    Revocation revoque = std::make_shared<std::atomic<bool>>(false);
};

AccesMusique acces_musique_complet();
bool acces_telechargement(const AccesMusique& acces);

// HMAC-SHA-256 of "zizuze-musique:{sorte}:{valeur}" under the key, hex, first n characters.
std::string id_partage_hmac(const std::array<std::uint8_t, 32>& cle, std::string_view sorte, std::string_view valeur,
                            std::size_t n);

// The path's text, "/" turned into "\", trailing "\" removed.
std::string chemin_normalise(const std::filesystem::path& chemin);
bool dossier_contient(const std::filesystem::path& chemin, const std::filesystem::path& dossier);

std::expected<std::shared_ptr<const CatalogueMusique>, std::string> catalogue_partage_musique(EtatPartageMusique& etat);
void oublier_catalogue_partage(EtatPartageMusique& etat);
void elaguer_revocations(EtatPartageMusique& etat, const PartagesMusique& partages);

const MorceauMusique* morceau_par_id_partage(const CatalogueMusique& catalogue, std::string_view id);
bool partage_couvre_morceau(const MorceauMusique& morceau, const AccesMusique& acces);

nlohmann::json morceau_json_telephone(const MorceauMusique& morceau);
std::expected<std::shared_ptr<const ReponseCatalogue>, std::string> catalogue_partage_json(EtatPartageMusique& etat,
                                                                                           const AccesMusique& acces);

struct PochettePartage {
    std::filesystem::path chemin;
    std::string type_mime;
};
std::optional<PochettePartage> trouver_morceau_partage(EtatPartageMusique& etat, std::string_view id,
                                                       const AccesMusique& acces);

} // namespace zizuze::musique::partage
