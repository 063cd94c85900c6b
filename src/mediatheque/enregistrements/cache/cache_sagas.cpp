#include "mediatheque/enregistrements/cache/cache_sagas.hpp"

#include "mediatheque/enregistrements/cache/durees.hpp"
#include "mediatheque/enregistrements/cache/identification.hpp"
#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

namespace {

bool age_depasse(std::uint64_t maintenant, std::uint64_t lu_le, bool panne)
{
    const std::uint64_t age = maintenant > lu_le ? maintenant - lu_le : 0;
    return age > (panne ? UN_JOUR_MS : TRENTE_JOURS_MS);
}

void series_du_film_ecrire(std::string& o, const SeriesDuFilm& r)
{
    o += "{\"version\":";
    json::entier(o, r.version);
    o += ",\"series\":[";
    for (std::size_t i = 0; i < r.series.size(); ++i) {
        if (i)
            o += ',';
        o += '[';
        json::texte(o, r.series[i].first);
        o += ',';
        json::reel_ou_nul(o, r.series[i].second);
        o += ']';
    }
    o += "],\"voisins\":";
    json::textes(o, r.voisins);
    o += ",\"lu_le\":";
    json::entier(o, r.lu_le);
    o += ",\"panne\":";
    json::booleen(o, r.panne);
    o += '}';
}

void saga_lue_ecrire(std::string& o, const SagaLue& r)
{
    o += "{\"version\":";
    json::entier(o, r.version);
    o += ",\"nom\":";
    json::texte_ou_nul(o, r.nom);
    o += ",\"liste\":";
    json::booleen(o, r.liste);
    o += ",\"membres\":[";
    for (std::size_t i = 0; i < r.membres.size(); ++i) {
        const Membre& m = r.membres[i];
        if (i)
            o += ',';
        o += "{\"wikidata\":";
        json::texte(o, m.wikidata);
        o += ",\"titre\":";
        json::texte(o, m.titre);
        annee_ecrire(o, m.annee);
        o += ",\"ordre\":";
        json::reel_ou_nul(o, m.ordre);
        o += '}';
    }
    o += "],\"langue\":";
    json::texte(o, r.langue);
    o += ",\"lu_le\":";
    json::entier(o, r.lu_le);
    o += ",\"panne\":";
    json::booleen(o, r.panne);
    o += '}';
}

bool series_du_film_lire(json::Lecteur& l, SeriesDuFilm& r)
{
    static constexpr std::array<std::string_view, 5> cles{"version", "series", "voisins", "lu_le", "panne"};
    return json::lire_record(l, cles, 0b1, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_entier(l, r.version);
        case 1:
            return json::lire_liste(l, r.series, [](json::Lecteur& ll, std::pair<std::string, std::optional<double>>& p) {
                return json::lire_paire(ll, p, json::lire_texte, json::lire_reel_opt);
            });
        case 2: return json::lire_textes(l, r.voisins);
        case 3: return json::lire_entier(l, r.lu_le);
        default: return l.booleen(r.panne);
        }
    });
}

bool membre_lire(json::Lecteur& l, Membre& m)
{
    static constexpr std::array<std::string_view, 4> cles{"wikidata", "titre", "annee", "ordre"};
    return json::lire_record(l, cles, 0b11, [&](std::size_t i) {
        switch (i) {
        case 0: return l.texte(m.wikidata);
        case 1: return l.texte(m.titre);
        case 2: return json::lire_entier_opt(l, m.annee);
        default: return json::lire_reel_opt(l, m.ordre);
        }
    });
}

bool saga_lue_lire(json::Lecteur& l, SagaLue& r)
{
    static constexpr std::array<std::string_view, 7> cles{"version", "nom", "liste", "membres", "langue", "lu_le", "panne"};
    return json::lire_record(l, cles, 0b1, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_entier(l, r.version);
        case 1: return json::lire_texte_opt(l, r.nom);
        case 2: return l.booleen(r.liste);
        case 3: return json::lire_liste(l, r.membres, membre_lire);
        case 4: return l.texte(r.langue);
        case 5: return json::lire_entier(l, r.lu_le);
        default: return l.booleen(r.panne);
        }
    });
}

} // namespace

bool series_du_film_perimees(std::uint64_t maintenant, const SeriesDuFilm* r)
{
    if (!r || r->version < VERSION_SAGAS)
        return true;
    return age_depasse(maintenant, r->lu_le, r->panne);
}

bool saga_lue_perimee(std::uint64_t maintenant, const SagaLue* r, std::string_view langue)
{
    if (!r || r->langue != langue || r->version < VERSION_SAGAS)
        return true;
    return age_depasse(maintenant, r->lu_le, r->panne);
}

std::string_view cle_saga_cache(std::string_view nom)
{
    if (nom.starts_with("wd:"))
        nom.remove_prefix(3);
    return nom;
}

void cache_sagas_ecrire_json(std::string& o, const CacheSagas& c)
{
    o += "{\"films\":";
    json::table(o, c.films, series_du_film_ecrire);
    o += ",\"sagas\":";
    json::table(o, c.sagas, saga_lue_ecrire);
    o += '}';
}

bool cache_sagas_lire(json::Lecteur& l, CacheSagas& c)
{
    static constexpr std::array<std::string_view, 2> cles{"films", "sagas"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        if (i == 0)
            return json::lire_table(l, c.films, series_du_film_lire);
        return json::lire_table(l, c.sagas, saga_lue_lire);
    });
}

} // namespace zizuze::mediatheque
