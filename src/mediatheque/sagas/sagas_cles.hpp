// Saga keys ("wd:Q…", "table:…", "m:…") and the three built-in film-universe tables with
// their in-universe order and dates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

struct DateUnivers {
    std::int32_t sorte;  // -1 none, 0 calendar year, 1 years before "BY", 2 years after it
    std::int32_t valeur; // the year or the number of years (0 without date)
};

struct MembreTable {
    std::string_view wikidata;
    DateUnivers date;
};

struct SagaTable {
    std::string_view id;
    std::array<std::string_view, 5> noms; // fr, en, es, de, it
    std::span<const std::string_view> alias;
    std::span<const MembreTable> membres; // in-universe chronological order
};

// A film of a table saga: the index of its member in the table, when it has one, and its id.
struct PlacementTable {
    std::optional<std::size_t> index;
    std::string_view film;
};

bool saga_cle_valide(std::string_view cle);
const SagaTable* saga_table_trouver(std::string_view cle);
const SagaTable* saga_table_du_film(std::string_view wikidata);
std::size_t saga_langue_index(std::string_view langue);
// (film id, in-universe date text) for each placed film whose member has a date.
std::vector<std::pair<std::string, std::string>> saga_dates_textes(std::span<const PlacementTable> placements,
                                                                   std::span<const MembreTable> membres,
                                                                   std::string_view langue);
std::span<const SagaTable> saga_tables();

} // namespace zizuze::mediatheque
