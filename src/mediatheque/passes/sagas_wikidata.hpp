// The saga pass: which series each library film belongs to (with its neighbours' series when
// it has none), and the member films of every series and built-in table in use, read from
// Wikidata into the saga cache. A pass over a known library makes no request.
#pragma once

#include "mediatheque/enregistrements/cache/cache_sagas.hpp"
#include "mediatheque/passes/passe_commune.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

void sagas_wikidata(PasseReseau& passe);

// The film members among `ids` (20 per request), with their ordinal in `serie` when given.
std::expected<std::vector<Membre>, std::string> wikidata_membres(const std::vector<std::string>& ids,
                                                                 const std::optional<std::string>& serie,
                                                                 std::string_view langue);

} // namespace zizuze::mediatheque
