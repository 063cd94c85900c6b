#include "mediatheque/sagas/sagas_construction.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/sagas/sagas_cles.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>

namespace zizuze::mediatheque {

namespace {

constexpr double ORDRE_ABSENT = std::numeric_limits<double>::max();
constexpr std::size_t MANQUANTS_MAX = 40;

std::string cle_wd(std::string_view id) { return "wd:" + std::string(id); }

bool commence(std::string_view t, std::string_view p) { return t.starts_with(p); }

// The number of a Wikidata id ("Q42" gives 42); anything else sorts last.
std::uint64_t numero_wikidata(std::string_view id)
{
    if (id.empty())
        return UINT64_MAX;
    auto reste = id.substr(1);
    if (reste.starts_with('+'))
        reste.remove_prefix(1);
    std::uint64_t v = 0;
    auto [fin, err] = std::from_chars(reste.data(), reste.data() + reste.size(), v);
    if (reste.empty() || err != std::errc() || fin != reste.data() + reste.size())
        return UINT64_MAX;
    return v;
}

struct Candidat {
    std::string id;
    std::size_t b;
    std::size_t c;
};

// Compares two order numbers; nothing when either is not a number (the level decides nothing).
std::optional<bool> avant_ordre(double a, double b)
{
    if (std::isnan(a) || std::isnan(b) || a == b)
        return std::nullopt;
    return a < b;
}

std::string_view nom_table(const SagaTable& t, std::string_view langue) { return t.noms[saga_langue_index(langue)]; }

} // namespace

std::vector<SagaConstruite> sagas_construire(std::span<const FilmSaga> films, const CacheSagas& cache,
                                             const ReglageSagas& reglage, std::string_view langue)
{
    const std::size_t n = films.size();
    auto separe = [&](std::size_t i) { return reglage.separes.contains(films[i].id); };
    auto rattache = [&](std::size_t i) { return reglage.rattaches.contains(films[i].id); };
    auto series_de = [&](std::size_t i) -> const SeriesDuFilm* {
        if (!films[i].wikidata)
            return nullptr;
        auto it = cache.films.find(*films[i].wikidata);
        return it == cache.films.end() ? nullptr : &it->second;
    };
    auto saga_lue = [&](std::string_view cle) -> const SagaLue* {
        auto it = cache.sagas.find(std::string(cle));
        return it == cache.sagas.end() ? nullptr : &it->second;
    };

    // 1. How many library films each series holds.
    std::map<std::string, std::size_t> comptes_series;
    for (std::size_t i = 0; i < n; ++i)
        if (auto s = series_de(i))
            for (const auto& [serie, position] : s->series)
                ++comptes_series[serie];

    // 2. First key of each film.
    std::vector<std::optional<std::string>> cles(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& f = films[i];
        if (separe(i))
            continue;
        if (auto it = reglage.rattaches.find(f.id); it != reglage.rattaches.end()) {
            cles[i] = it->second;
            continue;
        }
        if (!f.wikidata)
            continue;
        if (auto t = saga_table_du_film(*f.wikidata)) {
            cles[i] = "table:" + std::string(t->id);
            continue;
        }
        std::vector<Candidat> candidats;
        if (auto s = series_de(i))
            for (const auto& [serie, position] : s->series) {
                if (!saga_cle_valide(cle_wd(serie)))
                    continue;
                const auto* lue = saga_lue(serie);
                if (lue && lue->liste)
                    continue;
                const std::size_t b = lue ? lue->membres.size() : 0;
                const std::size_t c = comptes_series[serie];
                if (b >= 2 || c >= 2)
                    candidats.push_back({serie, b, c});
            }
        if (candidats.empty())
            continue;
        std::size_t bmax = 0;
        for (const auto& c : candidats)
            bmax = std::max(bmax, c.b);
        auto complet = [&](const Candidat& c) { return c.b >= 2 && c.c >= c.b && bmax <= 2 * c.b; };
        const Candidat* meilleur = &candidats.front();
        for (const auto& c : candidats) {
            const auto& m = *meilleur;
            bool mieux = c.c != m.c               ? c.c > m.c
                         : complet(c) != complet(m) ? complet(c)
                         : c.b != m.b               ? c.b > m.b
                                                    : c.id < m.id;
            if (mieux)
                meilleur = &c;
        }
        cles[i] = cle_wd(meilleur->id);
    }

    // 3. Neighbour graph, each film's neighbours in film-id order.
    std::unordered_map<std::string, std::size_t> film_du_wikidata;
    for (std::size_t i = 0; i < n; ++i)
        if (films[i].wikidata)
            film_du_wikidata[*films[i].wikidata] = i;
    std::vector<std::vector<std::size_t>> voisins(n);
    for (std::size_t a = 0; a < n; ++a)
        if (auto s = series_de(a))
            for (const auto& v : s->voisins) {
                auto it = film_du_wikidata.find(v);
                if (it == film_du_wikidata.end() || films[it->second].id == films[a].id)
                    continue;
                voisins[a].push_back(it->second);
                voisins[it->second].push_back(a);
            }
    for (auto& v : voisins) {
        std::sort(v.begin(), v.end(), [&](std::size_t x, std::size_t y) {
            return films[x].id != films[y].id ? films[x].id < films[y].id : x < y;
        });
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }

    // 4-5. A film alone in its saga joins the largest saga among its neighbours'.
    std::map<std::string, std::size_t> comptes;
    for (const auto& c : cles)
        if (c)
            ++comptes[*c];
    for (std::size_t i = 0; i < n; ++i) {
        if (!cles[i] || separe(i) || rattache(i))
            continue;
        const auto K = *cles[i];
        if (comptes[K] != 1 || saga_table_trouver(K))
            continue;
        const std::string* choisi = nullptr;
        std::size_t compte_choisi = 0;
        for (auto v : voisins[i]) {
            if (!cles[v] || *cles[v] == K)
                continue;
            const auto c = comptes[*cles[v]];
            if (c >= 2 && c >= compte_choisi) {
                choisi = &*cles[v];
                compte_choisi = c;
            }
        }
        if (choisi) {
            const auto k = *choisi;
            --comptes[K];
            ++comptes[k];
            cles[i] = k;
        }
    }

    // 6. Films without a key take their first neighbour's.
    for (int passe = 0; passe < 4; ++passe) {
        bool change = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (cles[i] || separe(i) || rattache(i))
                continue;
            for (auto v : voisins[i])
                if (cles[v]) {
                    cles[i] = cles[v];
                    change = true;
                    break;
                }
        }
        if (!change)
            break;
    }

    // 7. Chains of films linked only as neighbours: one saga named after the oldest item.
    for (std::size_t f = 0; f < n; ++f) {
        if (cles[f] || separe(f) || rattache(f) || voisins[f].empty())
            continue;
        std::vector<std::size_t> partie;
        std::vector<bool> vu(n);
        std::deque<std::size_t> file{f};
        vu[f] = true;
        while (!file.empty()) {
            auto x = file.front();
            file.pop_front();
            partie.push_back(x);
            for (auto v : voisins[x])
                if (!vu[v]) {
                    vu[v] = true;
                    file.push_back(v);
                }
        }
        std::vector<std::size_t> gardes;
        for (auto x : partie)
            if (!separe(x) && !rattache(x) && !cles[x])
                gardes.push_back(x);
        if (gardes.size() < 2)
            continue;
        const std::string* choisi = nullptr;
        std::uint64_t plus_petit = 0;
        for (auto x : gardes) {
            if (!films[x].wikidata || !saga_cle_valide(cle_wd(*films[x].wikidata)))
                continue;
            const auto num = numero_wikidata(*films[x].wikidata);
            if (!choisi || num < plus_petit) {
                choisi = &*films[x].wikidata;
                plus_petit = num;
            }
        }
        if (!choisi)
            continue;
        const auto cle = cle_wd(*choisi);
        for (auto x : gardes)
            cles[x] = cle;
    }

    // 8. Groups under the final key, after the user's merges.
    std::map<std::string, std::vector<std::size_t>> groupes;
    std::set<std::string> touchees;
    for (std::size_t i = 0; i < n; ++i) {
        if (!cles[i])
            continue;
        const auto& K0 = *cles[i];
        std::string K = K0;
        for (int pas = 0; pas < 8; ++pas) {
            auto it = reglage.fusions.find(K);
            if (it == reglage.fusions.end() || it->second == K)
                break;
            K = it->second;
        }
        if (K != K0 || rattache(i))
            touchees.insert(K);
        if (reglage.non_groupees.contains(K))
            continue;
        groupes[K].push_back(i);
    }

    // 9-11. Sagas of one name are one saga: the built-in table's when the name is one of
    // its names, else the largest group's.
    std::map<std::string, std::string> noms_tables;
    for (const auto& t : saga_tables()) {
        const auto cle = "table:" + std::string(t.id);
        for (auto nom : t.noms)
            noms_tables[noms_normaliser(nom)] = cle;
        for (auto nom : t.alias)
            noms_tables[noms_normaliser(nom)] = cle;
    }
    std::map<std::string, std::vector<std::string>> par_nom;
    for (const auto& [K, membres] : groupes) {
        if (commence(K, "m:"))
            continue;
        std::optional<std::string> nom;
        if (auto it = reglage.noms.find(K); it != reglage.noms.end())
            nom = it->second;
        else if (auto t = saga_table_trouver(K))
            nom = std::string(nom_table(*t, langue));
        else if (auto lue = saga_lue(cle_saga_cache(K)); lue && lue->nom)
            nom = *lue->nom;
        if (!nom)
            continue;
        auto normalise = noms_normaliser(*nom);
        if (!normalise.empty())
            par_nom[normalise].push_back(K);
    }
    auto id_wikidata = [](const std::string& k) -> std::optional<std::string_view> {
        if (commence(k, "wd:"))
            return std::string_view(k).substr(3);
        return std::nullopt;
    };
    std::map<std::string, std::string> redirections;
    for (const auto& [nom, cles_nom] : par_nom) {
        if (auto t = noms_tables.find(nom); t != noms_tables.end()) {
            for (const auto& k : cles_nom)
                if (k != t->second)
                    redirections[k] = t->second;
            continue;
        }
        if (cles_nom.size() < 2)
            continue;
        const std::string* cible = &cles_nom.front();
        for (const auto& k : cles_nom)
            if (groupes[k].size() > groupes[*cible].size())
                cible = &k;
        // Two Wikidata sagas of the same name are two works (remakes, homonyms): one name
        // merges only sagas whose ids agree or that have none.
        const auto id_cible = id_wikidata(*cible);
        for (const auto& k : cles_nom) {
            const auto id = id_wikidata(k);
            if (k != *cible && (!id || !id_cible || *id == *id_cible))
                redirections[k] = *cible;
        }
    }

    // 12. Redirections applied, in key order.
    std::map<std::string, std::vector<std::size_t>> finaux;
    for (auto& [K, membres] : groupes) {
        auto it = redirections.find(K);
        const auto& dest = it == redirections.end() ? K : it->second;
        auto [d, nouveau] = finaux.try_emplace(dest, membres);
        if (nouveau)
            continue;
        for (auto x : membres)
            if (std::none_of(d->second.begin(), d->second.end(), [&](std::size_t y) { return films[y].id == films[x].id; }))
                d->second.push_back(x);
    }

    // 13. One saga per group.
    std::vector<SagaConstruite> sagas;
    for (auto& [K, membres_films] : finaux) {
        const auto* table = saga_table_trouver(K);
        const auto* lue = saga_lue(cle_saga_cache(K));
        std::vector<Membre> membres;
        if (table) {
            for (const auto& mt : table->membres) {
                const Membre* trouve = nullptr;
                if (lue)
                    for (const auto& m : lue->membres)
                        if (m.wikidata == mt.wikidata) {
                            trouve = &m;
                            break;
                        }
                membres.push_back(trouve ? *trouve : Membre{std::string(mt.wikidata), "", std::nullopt, std::nullopt});
            }
        } else if (lue) {
            membres = lue->membres;
        }
        auto ordre_du_film = [&](const FilmSaga& f) {
            if (f.wikidata)
                for (const auto& m : membres)
                    if (m.wikidata == *f.wikidata)
                        return m.ordre.value_or(ORDRE_ABSENT);
            return ORDRE_ABSENT;
        };
        auto ordre_films = [&](std::size_t x, std::size_t y) {
            const auto ax = films[x].annee.value_or(9999), ay = films[y].annee.value_or(9999);
            if (ax != ay)
                return ax < ay;
            if (auto o = avant_ordre(ordre_du_film(films[x]), ordre_du_film(films[y])))
                return *o;
            return noms_normaliser(films[x].titre) < noms_normaliser(films[y].titre);
        };

        SagaConstruite s;
        s.cle = K;
        const bool manuel_m = commence(K, "m:");
        const bool nommee = reglage.noms.contains(K);
        if (!manuel_m && membres_films.size() == 1 && !touchees.contains(K) && !nommee)
            continue;
        std::stable_sort(membres_films.begin(), membres_films.end(), ordre_films);
        std::vector<Membre> manquants;
        if (!manuel_m) {
            std::set<std::string> presents;
            for (auto x : membres_films)
                if (films[x].wikidata)
                    presents.insert(*films[x].wikidata);
            for (const auto& m : membres)
                if (!presents.contains(m.wikidata) && !m.titre.empty())
                    manquants.push_back(m);
            if (!table)
                std::stable_sort(manquants.begin(), manquants.end(), [](const Membre& a, const Membre& b) {
                    const auto aa = a.annee.value_or(9999), ab = b.annee.value_or(9999);
                    if (aa != ab)
                        return aa < ab;
                    return avant_ordre(a.ordre.value_or(ORDRE_ABSENT), b.ordre.value_or(ORDRE_ABSENT)).value_or(false);
                });
            if (!membres.empty())
                s.total = std::max(membres.size(), membres_films.size());
        }
        for (auto x : membres_films)
            s.films.push_back(films[x].id);

        if (auto o = reglage.ordres.find(K); o != reglage.ordres.end()) {
            std::vector<std::string> chrono;
            for (const auto& id : o->second)
                if (std::find(s.films.begin(), s.films.end(), id) != s.films.end() &&
                    std::find(chrono.begin(), chrono.end(), id) == chrono.end())
                    chrono.push_back(id);
            for (const auto& id : s.films)
                if (std::find(chrono.begin(), chrono.end(), id) == chrono.end())
                    chrono.push_back(id);
            s.chrono = std::move(chrono);
        } else if (table) {
            std::vector<PlacementTable> placements;
            for (auto x : membres_films) {
                std::optional<std::size_t> position;
                if (films[x].wikidata)
                    for (std::size_t p = 0; p < table->membres.size(); ++p)
                        if (table->membres[p].wikidata == *films[x].wikidata) {
                            position = p;
                            break;
                        }
                placements.push_back({position, films[x].id});
            }
            auto tries = placements;
            std::stable_sort(tries.begin(), tries.end(), [](const PlacementTable& a, const PlacementTable& b) {
                if (a.index && b.index)
                    return *a.index < *b.index;
                return a.index.has_value() && !b.index.has_value();
            });
            s.chrono.emplace();
            for (const auto& p : tries)
                s.chrono->emplace_back(p.film);
            auto dates = saga_dates_textes(placements, table->membres, langue);
            if (!dates.empty())
                s.quand = std::map<std::string, std::string>(dates.begin(), dates.end());
        }

        if (auto it = reglage.noms.find(K); it != reglage.noms.end())
            s.nom = it->second;
        else if (table)
            s.nom = std::string(nom_table(*table, langue));
        else if (lue && lue->nom)
            s.nom = *lue->nom;
        else
            s.nom = films[membres_films.front()].titre;
        s.source = manuel_m || reglage.ordres.contains(K) || nommee || touchees.contains(K) ? "manuel" : "wikidata";
        for (std::size_t i = 0; i < manquants.size() && i < MANQUANTS_MAX; ++i)
            s.manquants.push_back({manquants[i].titre, manquants[i].annee});
        sagas.push_back(std::move(s));
    }

    // 14. By name.
    std::vector<std::pair<std::string, std::size_t>> ordre;
    for (std::size_t i = 0; i < sagas.size(); ++i)
        ordre.emplace_back(noms_normaliser(sagas[i].nom), i);
    std::stable_sort(ordre.begin(), ordre.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SagaConstruite> r;
    r.reserve(sagas.size());
    for (const auto& [nom, i] : ordre)
        r.push_back(std::move(sagas[i]));
    return r;
}

std::string saga_id(std::span<const std::uint8_t> cle_installation, std::string_view cle_saga)
{
    auto h = coquille::empreinte_hmac(coquille::VueOctets(cle_installation),
                                      {coquille::VueOctets("sg"), coquille::VueOctets(cle_saga)});
    return "sg" + coquille::en_hexa(std::span<const std::uint8_t>(h.data(), 15));
}

nlohmann::json saga_json(const SagaConstruite& s, std::span<const std::uint8_t> cle_installation)
{
    nlohmann::json manquants = nlohmann::json::array();
    for (const auto& m : s.manquants)
        manquants.push_back({{"titre", m.titre}, {"annee", m.annee ? nlohmann::json(*m.annee) : nlohmann::json()}});
    return {{"id", saga_id(cle_installation, s.cle)},
            {"nom", s.nom},
            {"films", s.films},
            {"total", s.total ? nlohmann::json(*s.total) : nlohmann::json()},
            {"manquants", std::move(manquants)},
            {"chrono", s.chrono ? nlohmann::json(*s.chrono) : nlohmann::json()},
            {"quand", s.quand ? nlohmann::json(*s.quand) : nlohmann::json()},
            {"source", s.source}};
}

} // namespace zizuze::mediatheque
