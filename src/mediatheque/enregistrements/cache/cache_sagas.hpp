// What the library read from Wikidata about sagas: the sagas of each film and, for
// each saga, its name and members. Entries are only inserted or replaced.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

namespace json {
class Lecteur;
}

struct SeriesDuFilm {
    std::uint8_t version = 0; // records written now carry 2
    std::vector<std::pair<std::string, std::optional<double>>> series; // saga, position
    std::vector<std::string> voisins;
    std::uint64_t lu_le = 0;
    bool panne = false;

    bool operator==(const SeriesDuFilm&) const = default;
};

struct Membre {
    std::string wikidata;
    std::string titre;
    std::optional<std::uint16_t> annee;
    std::optional<double> ordre;

    bool operator==(const Membre&) const = default;
};

struct SagaLue {
    std::uint8_t version = 0;
    std::optional<std::string> nom;
    bool liste = false;
    std::vector<Membre> membres;
    std::string langue;
    std::uint64_t lu_le = 0;
    bool panne = false;

    bool operator==(const SagaLue&) const = default;
};

struct CacheSagas {
    std::map<std::string, SeriesDuFilm> films; // film's Wikidata id
    std::map<std::string, SagaLue> sagas;      // "Q…" or "table:…"

    bool operator==(const CacheSagas&) const = default;
};

inline constexpr std::uint8_t VERSION_SAGAS = 2;

// Staleness, "now" taken once per reading pass; nullptr means no record.
bool series_du_film_perimees(std::uint64_t maintenant_ms, const SeriesDuFilm* r);
bool saga_lue_perimee(std::uint64_t maintenant_ms, const SagaLue* r, std::string_view langue_systeme);

// A saga name of the settings or catalogue ("wd:Q…" or "table:…") as a key of `sagas`.
std::string_view cle_saga_cache(std::string_view nom);

void cache_sagas_ecrire_json(std::string& sortie, const CacheSagas& c);
bool cache_sagas_lire(json::Lecteur& l, CacheSagas& c);

} // namespace zizuze::mediatheque
