// Which sagas the library shows: films grouped under a saga key from the built-in tables,
// the Wikidata series in the saga cache, neighbouring films and the user's saga settings;
// their display order, name, missing members and in-universe chronology.
#pragma once

#include "mediatheque/enregistrements/cache/cache_sagas.hpp"
#include "mediatheque/enregistrements/reglage.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct FilmSaga {
    std::string id;
    std::string titre;
    std::optional<std::string> wikidata;
    std::optional<std::uint16_t> annee;
};

struct MembreManquant {
    std::string titre;
    std::optional<std::uint16_t> annee;
    bool operator==(const MembreManquant&) const = default;
};

struct SagaConstruite {
    std::string cle;
    std::string nom;
    std::vector<std::string> films;
    std::optional<std::size_t> total;
    std::vector<MembreManquant> manquants; // at most 40
    std::optional<std::vector<std::string>> chrono;
    std::optional<std::map<std::string, std::string>> quand;
    std::string source; // "manuel" or "wikidata"
};

// Keys are only ever made in the form saga_cle_valide accepts: a cached series or film id
// that would not give a valid "wd:" key gives no saga.
std::vector<SagaConstruite> sagas_construire(std::span<const FilmSaga> films, const CacheSagas& cache,
                                             const ReglageSagas& reglage, std::string_view langue);

// The public id of a saga: "sg" and 30 hex digits of the keyed HMAC of "sg" and its key.
std::string saga_id(std::span<const std::uint8_t> cle_installation, std::string_view cle_saga);
// The catalogue's saga object ("id", "nom", "films", "total", "manquants", "chrono", "quand",
// "source"; absent values as null).
nlohmann::json saga_json(const SagaConstruite& saga, std::span<const std::uint8_t> cle_installation);

} // namespace zizuze::mediatheque
