// The media library's Wikidata client: paced action-API requests, the candidate search of a
// title, entity reads, and the readers that turn an entity's JSON into small records. Also
// the forms of the SPARQL queries that other passes send.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

inline constexpr const char* wikidata_adresse_api = "https://www.wikidata.org/w/api.php";
inline constexpr const char* wikidata_adresse_sparql = "https://query.wikidata.org/sparql";

// The summary of one film or series entity.
struct CandidatWikidata {
    std::string wikidata;
    std::string titre;
    std::vector<std::string> noms;
    std::vector<std::uint16_t> annees;
    std::optional<std::string> titre_original;
    std::optional<std::string> description;
    std::optional<std::uint32_t> duree_min;
    std::optional<std::uint16_t> annee;
    bool serie = false;
    bool operator==(const CandidatWikidata&) const = default;
};

// A candidate always travels with a copy of its entity's JSON.
using CandidatEtEntite = std::pair<CandidatWikidata, nlohmann::json>;

// One series of a film: the series' id and its optional ordinal.
struct SerieDuFilm {
    std::string id;
    std::optional<double> ordinal;
    bool operator==(const SerieDuFilm&) const = default;
};

// "Q" followed by digits only: ids read from answers go into later requests.
bool wikidata_id_valide(std::string_view id);

// Pacing shared by every action-API and Wikipedia summary request: 0.5 s apart, callers queue.
void wikidata_attendre();
// Waits on the pacing clock, then GETs the action API with "format=json&" and the parameters.
std::expected<nlohmann::json, std::string> wikidata_api(std::string_view parametres);

std::expected<std::vector<std::string>, std::string> wikidata_rechercher_entites(std::string_view texte, std::string_view langue,
                                                                                 unsigned limite);
// At most 30 candidates, in the order their ids were first found.
std::expected<std::vector<CandidatEtEntite>, std::string> wikidata_chercher(std::string_view texte,
                                                                            std::optional<std::uint16_t> annee,
                                                                            std::string_view langue);
std::expected<std::vector<CandidatEtEntite>, std::string> wikidata_entites_lire(const std::vector<std::string>& ids,
                                                                                std::string_view langue, std::size_t maximum);

std::optional<CandidatWikidata> wikidata_candidat(const nlohmann::json& entite, std::string_view langue);
std::vector<std::string> wikidata_ids_propriete(const nlohmann::json& entite, std::string_view propriete);
std::vector<SerieDuFilm> wikidata_series_du_film(const nlohmann::json& entite);
std::vector<std::string> wikidata_voisins(const nlohmann::json& entite);
std::optional<std::uint16_t> wikidata_annee(const nlohmann::json& entite, std::string_view propriete);
std::optional<std::string> wikidata_libelle(const nlohmann::json& entite, std::string_view langue);

// Parameters of the action-API requests (what follows "format=json&"). Texts and values are
// percent-encoded; ids are joined with "|".
std::string wikidata_parametres_candidats(const std::vector<std::string>& ids, std::string_view langue);
std::string wikidata_parametres_recherche(std::string_view texte, unsigned limite);
std::string wikidata_parametres_noms(std::string_view texte, std::string_view langue, unsigned limite);
std::string wikidata_parametres_imdb(std::string_view imdb);
std::string wikidata_parametres_libelles(const std::vector<std::string>& ids, std::string_view langue);
std::string wikidata_parametres_libelles_revendications(const std::vector<std::string>& ids, std::string_view langue);
std::string wikidata_parametres_revendications(const std::vector<std::string>& ids);
std::string wikidata_parametres_sagas(std::string_view texte);

// SPARQL: queries for at most 80 ids each, "?i wdt:<property> ?t" or the poster form
// "?i wdt:P3383 ?p"; the address of one query; the (id, value) pairs of a reply.
std::vector<std::string> wikidata_sparql_requetes(const std::vector<std::string>& ids, std::string_view propriete);
std::vector<std::string> wikidata_sparql_requetes_affiches(const std::vector<std::string>& ids);
std::string wikidata_sparql_adresse(std::string_view requete);
std::vector<std::pair<std::string, std::string>> wikidata_sparql_lire(const nlohmann::json& reponse, std::string_view variable);

// Tests shorten the pacing interval (0.5 s by default).
void wikidata_essai_intervalle(std::chrono::nanoseconds intervalle);

} // namespace zizuze::mediatheque
