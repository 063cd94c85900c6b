#include "mediatheque/bases_en_ligne/wikidata_fiche.hpp"

#include "coquille/texte.hpp"
#include "internet/internet_json.hpp"
#include "mediatheque/noms/noms_classification.hpp"

#include <fmt/format.h>

namespace zizuze::mediatheque {

namespace {

using nlohmann::json;

std::vector<std::string> premiers(const json& entite, std::string_view propriete, std::size_t n)
{
    auto ids = wikidata_ids_propriete(entite, propriete);
    if (ids.size() > n)
        ids.resize(n);
    return ids;
}

// Language editions become host names: letters and "-" only.
bool edition_valide(std::string_view l)
{
    return !l.empty() && l.size() <= 20
        && std::all_of(l.begin(), l.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

} // namespace

std::vector<std::string> wikidata_libelles_ids(const std::map<std::string, std::string>& table,
                                               const std::vector<std::string>& ids)
{
    std::vector<std::string> libelles;
    for (const auto& id : ids)
        if (auto it = table.find(id); it != table.end())
            libelles.push_back(it->second);
    return libelles;
}

std::expected<FicheWikidata, std::string> wikidata_fiche(CandidatWikidata candidat, const json& entite, std::string_view langue)
{
    auto genres = premiers(entite, "P136", 4);
    auto realisateurs = premiers(entite, "P57", 3);
    auto acteurs = premiers(entite, "P161", 10);
    std::vector<std::string> classifications;
    for (std::string_view p : {"P2758", "P1981", "P1657"})
        if (auto ids = premiers(entite, p, 1); !ids.empty())
            classifications.push_back(ids[0]);

    std::vector<std::string> tous;
    for (const auto* liste : {&genres, &realisateurs, &acteurs, &classifications})
        tous.insert(tous.end(), liste->begin(), liste->end());
    std::map<std::string, std::string> table;
    for (std::size_t debut = 0; debut < tous.size(); debut += 50) {
        std::vector<std::string> tranche(tous.begin() + std::ptrdiff_t(debut),
                                         tous.begin() + std::ptrdiff_t(std::min(tous.size(), debut + 50)));
        auto reponse = wikidata_api(wikidata_parametres_libelles(tranche, langue));
        if (!reponse)
            return std::unexpected(reponse.error());
        auto entites = reponse->is_object() ? reponse->find("entities") : reponse->end();
        if (entites == reponse->end() || !entites->is_object())
            continue;
        for (const auto& id : tranche) {
            auto e = entites->find(id);
            if (e == entites->end())
                continue;
            if (auto libelle = wikidata_libelle(*e, langue))
                table[id] = std::move(*libelle);
        }
    }

    FicheWikidata fiche;
    for (const auto& id : classifications) {
        auto it = table.find(id);
        if (it == table.end())
            continue;
        if (auto age = classification_lire(it->second)) {
            fiche.classification = age;
            break;
        }
    }

    std::vector<std::string> editions{std::string(langue)};
    if (langue != "en")
        editions.push_back("en");
    for (const auto& l : editions) {
        if (!edition_valide(l))
            continue;
        auto cle = l + "wiki";
        auto titre = entite.is_object() && entite.contains("sitelinks") && entite["sitelinks"].is_object()
                && entite["sitelinks"].contains(cle) && entite["sitelinks"][cle].is_object()
                && entite["sitelinks"][cle].contains("title") && entite["sitelinks"][cle]["title"].is_string()
            ? std::optional<std::string>(entite["sitelinks"][cle]["title"].get<std::string>())
            : std::nullopt;
        if (!titre)
            continue;
        std::string page = *titre;
        std::replace(page.begin(), page.end(), ' ', '_');
        page = coquille::encoder_url(page);
        wikidata_attendre();
        auto resume = internet::internet_get_json(fmt::format("https://{}.wikipedia.org/api/rest_v1/page/summary/{}", l, page));
        if (!resume) {
            fmt::print(stderr, "médiathèque : résumé Wikipédia indisponible : {}\n", resume.error());
            continue;
        }
        auto extrait = resume->is_object() ? resume->find("extract") : resume->end();
        if (extrait != resume->end() && extrait->is_string() && extrait->get_ref<const std::string&>().size() > 40) {
            fiche.synopsis = extrait->get<std::string>();
            fiche.lien_resume = fmt::format("https://{}.wikipedia.org/wiki/{}", l, page);
            break;
        }
    }

    fiche.genres = wikidata_libelles_ids(table, genres);
    fiche.realisateurs = wikidata_libelles_ids(table, realisateurs);
    fiche.acteurs = wikidata_libelles_ids(table, acteurs);
    if (entite.is_object() && entite.contains("claims") && entite["claims"].is_object()
        && entite["claims"].contains("P345") && entite["claims"]["P345"].is_array()) {
        for (const auto& declaration : entite["claims"]["P345"]) {
            const json* v = &declaration;
            for (const char* m : {"mainsnak", "datavalue", "value"}) {
                if (!v->is_object() || !v->contains(m)) {
                    v = nullptr;
                    break;
                }
                v = &(*v)[m];
            }
            if (v && v->is_string()) {
                fiche.imdb = v->get<std::string>();
                break;
            }
        }
    }
    fiche.candidat = std::move(candidat);
    return fiche;
}

} // namespace zizuze::mediatheque
