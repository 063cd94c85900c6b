#include "mediatheque/enregistrements/cache/reperes.hpp"

#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

void reperes_ecrire_json(std::string& o, const Reperes& r)
{
    o += "{\"intro\":";
    if (r.intro) {
        o += '[';
        json::entier(o, r.intro->first);
        o += ',';
        json::entier(o, r.intro->second);
        o += ']';
    } else {
        json::nul(o);
    }
    o += ",\"generique\":";
    json::entier_ou_nul(o, r.generique);
    o += ",\"source\":";
    json::texte(o, r.source);
    o += ",\"confiance\":";
    json::entier(o, r.confiance);
    o += '}';
}

void reperes_calcules_ecrire_json(std::string& o, const ReperesCalcules& r)
{
    o += "{\"version\":";
    json::entier(o, r.version);
    o += ",\"reperes\":";
    if (r.reperes)
        reperes_ecrire_json(o, *r.reperes);
    else
        json::nul(o);
    o += '}';
}

bool reperes_lire(json::Lecteur& l, Reperes& r)
{
    static constexpr std::array<std::string_view, 4> cles{"intro", "generique", "source", "confiance"};
    return json::lire_record(l, cles, 0b1100, [&](std::size_t i) {
        switch (i) {
        case 0:
            return json::lire_option(l, r.intro, [](json::Lecteur& ll, std::pair<std::uint32_t, std::uint32_t>& p) {
                return json::lire_paire(ll, p, json::lire_entier<std::uint32_t>, json::lire_entier<std::uint32_t>);
            });
        case 1: return json::lire_entier_opt(l, r.generique);
        case 2: return l.texte(r.source);
        default: return json::lire_entier(l, r.confiance);
        }
    });
}

bool reperes_calcules_lire(json::Lecteur& l, std::optional<ReperesCalcules>& r)
{
    static constexpr std::array<std::string_view, 2> cles{"version", "reperes"};
    return json::lire_option(l, r, [](json::Lecteur& ll, ReperesCalcules& rc) {
        return json::lire_record(ll, cles, 0b01, [&](std::size_t i) {
            if (i == 0)
                return json::lire_entier(ll, rc.version);
            return json::lire_option(ll, rc.reperes, reperes_lire);
        });
    });
}

} // namespace zizuze::mediatheque
