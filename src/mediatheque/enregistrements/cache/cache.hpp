// Root of "mediatheque-cache.json": everything the library learned and could learn again.
#pragma once

#include "mediatheque/enregistrements/cache/cache_enrichi.hpp"
#include "mediatheque/enregistrements/cache/cache_sagas.hpp"
#include "mediatheque/enregistrements/cache/entree.hpp"
#include "mediatheque/enregistrements/cache/identification.hpp"

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

struct Cache {
    std::map<std::string, Entree> videos;         // virtual path
    std::map<std::string, Identification> series; // series key
    CacheSagas sagas;
    CacheEnrichi enrichi;

    bool operator==(const Cache&) const = default;
};

// Appends the compact serialised cache; writing into memory cannot fail.
void cache_ecrire_json(const Cache& cache, std::string& sortie);

// Parses a whole file's text; the error is the reader's message (the file is then unused).
std::expected<Cache, std::string> cache_lire_json(std::string_view texte);

} // namespace zizuze::mediatheque
