// Series episodes as the per-file pass meets them, and the series assembled from them:
// copies merged, episodes numbered and grouped into seasons.
#pragma once

#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/nfo/nfo.hpp"
#include "mediatheque/noms/noms.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque::construction {

using Json = nlohmann::json;

struct EpisodeEnCours {
    std::uint16_t saison = 0;
    std::uint16_t episode = 0;
    Json objet;
};

struct Serie {
    std::string titre;
    std::vector<EpisodeEnCours> episodes;
    std::string chemin;
    std::optional<std::string> dossier_serie;
    std::optional<NfoLu> tvshow;
    std::optional<std::uint16_t> annee;
    std::uint64_t ajoute = 0;
    bool famille = false;
    bool enfants = false;
    bool nouveaux = false;
};

struct CleSerie {
    std::string cle;                    // "d:" + folder or "t:" + normalised title
    std::optional<std::string> dossier; // virtual path of the series folder
};

// The episode's own title after its code in the file name, or nothing.
std::optional<std::string> titre_episode(std::string_view tige);
CleSerie cle_de_serie(const DossierParcouru& d, const NomAnalyse& nom);
// The series objects, sorted by title; fills the series tables and counters of `c`.
Json assembler_series(std::map<std::string, Serie> series,
                      const std::map<std::string, const DossierParcouru*>& par_chemin, const EntreesConstruction& e,
                      CatalogueConstruit& c);

} // namespace zizuze::mediatheque::construction
