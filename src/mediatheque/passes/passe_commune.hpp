// What every network pass of the library shares: its context, the stop request, the
// periodic rebuild and save, and the batches of ids sent per request.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"


#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// The library context and the PC name its catalogue rebuilds need.
struct PasseReseau {
    ContexteMediatheque& contexte;
    std::string nom_pc;
};

bool arret_demande(const PasseReseau& passe);

// Rebuilds the catalogue (which takes the lock itself), then saves the cache under the lock.
// The caller must not hold the lock.
void reconstruire_et_enregistrer(PasseReseau& passe);

// Slices of at most n ids, in order.
std::vector<std::vector<std::string>> par_lots(std::span<const std::string> ids, std::size_t n);

// "A" to "Z" down, "Q" followed by ASCII digits only, 2 to 12 bytes.
bool wikidata_id_court(std::string_view id);

} // namespace zizuze::mediatheque
