#include "mediatheque/enregistrements/cache/cache.hpp"

#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

void cache_ecrire_json(const Cache& c, std::string& o)
{
    o += "{\"videos\":";
    json::table(o, c.videos, entree_ecrire_json);
    o += ",\"series\":";
    json::table(o, c.series, identification_ecrire_json);
    o += ",\"sagas\":";
    cache_sagas_ecrire_json(o, c.sagas);
    o += ",\"enrichi\":";
    cache_enrichi_ecrire_json(o, c.enrichi);
    o += '}';
}

std::expected<Cache, std::string> cache_lire_json(std::string_view texte)
{
    static constexpr std::array<std::string_view, 4> cles{"videos", "series", "sagas", "enrichi"};
    Cache c;
    json::Lecteur l(texte);
    const bool ok = json::lire_document(l, [&](json::Lecteur& ll) {
        if (ll.sorte() != json::Lecteur::Sorte::objet)
            return ll.echec("objet attendu");
        return json::lire_record(ll, cles, 0, [&](std::size_t i) {
            switch (i) {
            case 0: return videos_lire(ll, c.videos);
            case 1: return json::lire_table(ll, c.series, identification_lire);
            case 2: return cache_sagas_lire(ll, c.sagas);
            default: return cache_enrichi_lire(ll, c.enrichi);
            }
        });
    });
    if (!ok)
        return std::unexpected(l.erreur());
    return c;
}

} // namespace zizuze::mediatheque
