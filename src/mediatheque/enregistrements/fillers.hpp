// The built-in list of long animated series whose episodes are canon, filler
// ("hors-série") or mixed, read once from the document compiled into the program.
#pragma once

#include "mediatheque/enregistrements/plages.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct SerieFillers {
    std::optional<std::string> wikidata;
    std::uint64_t tmdb = 0;
    std::uint32_t total = 0;
    bool suite_canon = false; // episodes after `total` are canon
    std::vector<Plage> hors_serie;
    std::vector<Plage> mixtes;

    bool operator==(const SerieFillers&) const = default;
};

// Parses and checks a fillers document; the error is the text the log line carries.
std::expected<std::vector<SerieFillers>, std::string> fillers_lire(std::string_view document);

// The list kept in memory: built on the first call (from any thread), then shared.
// On a fault, "médiathèque : {}" is logged once and the list is empty.
const std::vector<SerieFillers>& liste_fillers();

// The compiled-in document.
std::string_view document_fillers();

} // namespace zizuze::mediatheque
