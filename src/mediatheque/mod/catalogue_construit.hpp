// The result of one catalogue build: the document pages and phones read, and the tables
// looked up by the ids they send back.
#pragma once

#include "mediatheque/catalogue/tables.hpp"
#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/sagas/sagas_construction.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

struct CandidatFilm {
    std::string id;
    std::string chemin;
    std::string cle;
    std::optional<std::uint16_t> annee;
    bool duree_connue = false;
    double duree_min = 0;
};

struct CandidatSerie {
    std::string id;
    std::string cle;
    std::optional<std::uint16_t> annee;
    std::string serie{}; // key of the cache's series map ("d:…" or "t:…"), where its identification lives
};

struct CatalogueConstruit {
    std::vector<CandidatFilm> candidats_films;
    std::vector<CandidatSerie> candidats_series;
    std::vector<std::vector<std::string>> saisons_episodes;
    std::vector<std::uint64_t> tmdb_series;
    std::vector<std::uint64_t> tmdb_a_completer;
    std::vector<std::string> ids_films;
    std::vector<std::string> wikidata_films;
    std::vector<SagaConstruite> sagas; // their ids: saga_id of the installation key
    nlohmann::json document = nlohmann::json::object();
    TablesCatalogue tables; // chemins (medias), images, sous_titres, sous_titres_ass (incrustations)
    std::set<std::string> series_ids;
    std::uint64_t nouveaux = 0;
    std::uint64_t a_trier = 0;
};

// What the build reads, copied out of the state so that the side files (.nfo, picture
// metadata) are read without the library lock.
struct EntreesConstruction {
    std::vector<DossierMediatheque> dossiers;
    std::vector<DossierParcouru> parcours;
    Cache cache;
    Reglage reglage;
    CleInstallation cle{};
    std::string nom_pc;
    bool outils = false;
};

// Never fails: files without a cache entry are left out, unreadable side files count as absent.
CatalogueConstruit catalogue_construire(const EntreesConstruction& entrees);

} // namespace zizuze::mediatheque
