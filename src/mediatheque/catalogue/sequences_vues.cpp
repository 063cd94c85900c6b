#include "mediatheque/catalogue/sequences_vues.hpp"
#include "mediatheque/enregistrements/json/membre.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;

// The elements of an array member, nothing for anything else.
template <class F>
bool parcourir(const Json& tableau, F&& f)
{
    if (!tableau.is_array())
        return true;
    for (const auto& e : tableau)
        if (!f(e))
            return false;
    return true;
}

} // namespace

Json video_resume_json(const Json& v)
{
    Json r = Json::object();
    for (auto cle : {"id", "nomFichier", "titre", "annee", "dureeS", "aVerifier", "artiste"})
        r[cle] = membre(v, cle);
    return r;
}

Json saga_film_json(const std::map<std::string, Json>& table_films, const std::string& id)
{
    auto it = table_films.find(id);
    const Json& film = it == table_films.end() ? Json() : it->second;
    return {{"media", id}, {"titre", membre(film, "titre")}, {"annee", membre(film, "annee")}};
}

void videos_rangees(const Json& films, const Json& series, const Json& souvenirs, std::size_t limite,
                    const RecevoirJson& recevoir)
{
    std::size_t n = 0;
    auto garder = [&](const Json& v) {
        if (n >= limite)
            return false;
        const auto& range = membre(v, "range");
        if (range.is_string()) {
            auto r = video_resume_json(v);
            r["range"] = range;
            recevoir(std::move(r));
            ++n;
        }
        return n < limite;
    };
    if (limite == 0)
        return;
    if (!parcourir(films, garder))
        return;
    const bool suite = parcourir(series, [&](const Json& serie) {
        return parcourir(membre(serie, "saisons"),
                         [&](const Json& saison) { return parcourir(membre(saison, "episodes"), garder); });
    });
    if (!suite)
        return;
    parcourir(souvenirs, [&](const Json& groupe) { return parcourir(membre(groupe, "videos"), garder); });
}

void films_non_groupes(const Json& films, const std::set<std::string>& ids_groupes,
                       const std::map<std::string, Json>& table_films, const RecevoirJson& recevoir)
{
    parcourir(films, [&](const Json& f) {
        const auto& id = membre(f, "id");
        if (id.is_string() && (ids_groupes.empty() || !ids_groupes.contains(id.get<std::string>())))
            recevoir(saga_film_json(table_films, id.get<std::string>()));
        return true;
    });
}

std::size_t taches_en_attente(std::span<const TachePiste> taches)
{
    return static_cast<std::size_t>(
        std::count_if(taches.begin(), taches.end(), [](const TachePiste& t) { return t.etat == "attente"; }));
}

} // namespace zizuze::mediatheque
