// Saga building on a small library: the published saga objects and the films outside every
// saga, against a golden document, plus the rules that the fixture does not show.
#include "mediatheque/catalogue/sequences_vues.hpp"
#include "mediatheque/sagas/sagas_construction.hpp"

#include "support/environnement.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zizuze;
using namespace zizuze::mediatheque;
using Json = nlohmann::json;

namespace {

FilmSaga film(std::string id, std::string titre, std::optional<std::string> wd, std::optional<std::uint16_t> annee)
{
    return {std::move(id), std::move(titre), std::move(wd), annee};
}

Membre membre(std::string wd, std::string titre, std::optional<std::uint16_t> annee, std::optional<double> ordre = {})
{
    return {std::move(wd), std::move(titre), annee, ordre};
}

SagaLue saga(std::optional<std::string> nom, std::vector<Membre> membres, bool liste = false)
{
    SagaLue s;
    s.nom = std::move(nom);
    s.membres = std::move(membres);
    s.liste = liste;
    return s;
}

SeriesDuFilm series(std::vector<std::string> ids, std::vector<std::string> voisins = {})
{
    SeriesDuFilm s;
    for (auto& id : ids)
        s.series.emplace_back(std::move(id), std::nullopt);
    s.voisins = std::move(voisins);
    return s;
}

// The saga view of a library: its sagas as the catalogue publishes them, and the films
// outside every saga.
Json vue(std::span<const FilmSaga> films, const CacheSagas& cache, const ReglageSagas& reglage, std::string_view langue)
{
    const std::vector<std::uint8_t> cle(32, 0x5a);
    Json sagas = Json::array();
    std::set<std::string> groupes;
    for (const auto& s : sagas_construire(films, cache, reglage, langue)) {
        sagas.push_back(saga_json(s, cle));
        groupes.insert(s.films.begin(), s.films.end());
    }
    Json liste = Json::array();
    std::map<std::string, Json> table;
    for (const auto& f : films) {
        liste.push_back({{"id", f.id}});
        table[f.id] = {{"titre", f.titre}, {"annee", f.annee ? Json(*f.annee) : Json()}};
    }
    Json non_groupees = Json::array();
    films_non_groupes(liste, groupes, table, [&](Json v) { non_groupees.push_back(std::move(v)); });
    return {{"sagas", std::move(sagas)}, {"nonGroupees", std::move(non_groupees)}};
}

std::vector<std::string> cles(const std::vector<SagaConstruite>& s)
{
    std::vector<std::string> r;
    for (const auto& x : s)
        r.push_back(x.cle + "=" + [&] {
            std::string f;
            for (const auto& id : x.films)
                f += (f.empty() ? "" : ",") + id;
            return f;
        }());
    return r;
}

} // namespace

TEST(SagasConstruction, VueDUneBibliothequeEgaleAuDocumentDeReference)
{
    const std::vector<FilmSaga> films = {
        film("sw4", "Star Wars", "Q17738", 1977),
        film("sw5", "L'Empire contre-attaque", "Q181795", 1980),
        film("sw8", "Les Derniers Jedi", "Q18486021", 2017),
        film("al1", "Alien", "Q103569", 1979),
        film("al2", "Aliens", "Q471735", 1986),
        film("ch1", "Chaîne un", "Q900", 2001),
        film("ch2", "Chaîne deux", "Q12", 2003),
        film("ch3", "Chaîne trois", "Q7000", 2005),
        film("du1", "Dune", "Q1", 1984),
        film("du2", "Dune", "Q2", 2021),
        film("du3", "Dune, deuxième partie", "Q3", 2024),
        film("du4", "Dune 2", "Q4", 2024),
        film("solo", "Solo", std::nullopt, 2018),
        film("sep", "Aliens, le retour", "Q99", 1986),
        film("seul", "Seul au monde", "Q555", 2000),
    };
    CacheSagas cache;
    cache.films["Q103569"] = series({"Q5"});
    cache.films["Q471735"] = series({"Q5"});
    cache.films["Q99"] = series({"Q5"});
    cache.films["Q900"] = series({}, {"Q12"});
    cache.films["Q7000"] = series({}, {"Q12"});
    cache.films["Q1"] = series({"Q50"});
    cache.films["Q2"] = series({"Q51"});
    cache.films["Q3"] = series({"Q50"});
    cache.films["Q4"] = series({"Q51"});
    cache.films["Q555"] = series({"Q60"});
    cache.sagas["Q5"] = saga("Alien", {membre("Q103569", "Alien", 1979), membre("Q471735", "Aliens", 1986),
                                       membre("Q8", "Alien 3", 1992), membre("Q9", "Alien, la résurrection", 1997)});
    cache.sagas["Q50"] = saga("Dune", {membre("Q1", "Dune", 1984), membre("Q3", "Dune, deuxième partie", 2024)});
    cache.sagas["Q51"] = saga("DUNE", {membre("Q2", "Dune", 2021), membre("Q4", "Dune 2", 2024)});
    cache.sagas["Q60"] = saga("Seul", {membre("Q555", "Seul", 2000)}, true);
    cache.sagas["table:starwars"] = saga(std::nullopt, {membre("Q17738", "La Guerre des étoiles", 1977),
                                                        membre("Q181803", "Le Retour du Jedi", 1983)});
    ReglageSagas reglage;
    reglage.separes = {"sep"};
    reglage.rattaches = {{"solo", "m:perso"}, {"sep", "m:perso"}};
    reglage.noms = {{"m:perso", "Ma saga"}};

    const auto obtenu = vue(films, cache, reglage, "fr");
    const auto chemin = test::dossier_sources() / "tests/mediatheque/sagas/donnees_sagas/vue_sagas.json";
    const auto attendu = Json::parse(test::lire_fichier(chemin));
    EXPECT_EQ(obtenu, attendu) << obtenu.dump(2);
}

TEST(SagasConstruction, ReglesDeChoix)
{
    // Two candidate series with one library film each: the complete one wins, then the one
    // with more members, then the smaller id.
    CacheSagas cache;
    cache.films["Q1"] = series({"Q20", "Q10"});
    cache.films["Q2"] = series({"Q20", "Q10"});
    cache.sagas["Q10"] = saga("Dix", {membre("Q1", "a", 2000), membre("Q2", "b", 2001), membre("Q3", "c", 2002)});
    cache.sagas["Q20"] = saga("Vingt", {membre("Q1", "a", 2000), membre("Q2", "b", 2001)});
    std::vector<FilmSaga> films = {film("a", "A", "Q1", 2000), film("b", "B", "Q2", 2001)};
    // Q20: b=2, c=2 complete (bmax 3 <= 4); Q10: b=3, c=2 not complete.
    EXPECT_EQ(cles(sagas_construire(films, cache, {}, "en")), (std::vector<std::string>{"wd:Q20=a,b"}));

    // A single film in its saga goes to the later neighbour's saga among equal counts.
    CacheSagas voisins;
    voisins.films["Q1"] = series({"Q10"}, {"Q3", "Q5"});
    voisins.films["Q2"] = series({"Q30"});
    voisins.films["Q3"] = series({"Q30"});
    voisins.films["Q4"] = series({"Q40"});
    voisins.films["Q5"] = series({"Q40"});
    voisins.sagas["Q10"] = saga("Seule", {membre("Q1", "x", 1), membre("Q9", "y", 2)});
    std::vector<FilmSaga> f2 = {film("a", "A", "Q1", 2000), film("b", "B", "Q2", 2001), film("c", "C", "Q3", 2002),
                                film("d", "D", "Q4", 2003), film("e", "E", "Q5", 2004)};
    EXPECT_EQ(cles(sagas_construire(f2, voisins, {}, "en")),
              (std::vector<std::string>{"wd:Q40=a,d,e", "wd:Q30=b,c"}));

    // Merges that loop stop on the starting key, which is then not touched: a single film
    // is dropped. With a name, it stays.
    CacheSagas un;
    un.films["Q1"] = series({"Q10"});
    un.sagas["Q10"] = saga("Dix", {membre("Q1", "a", 2000), membre("Q2", "b", 2001)});
    ReglageSagas boucle;
    boucle.fusions = {{"wd:Q10", "wd:Q11"}, {"wd:Q11", "wd:Q10"}};
    std::vector<FilmSaga> f3 = {film("a", "A", "Q1", 2000)};
    EXPECT_TRUE(sagas_construire(f3, un, boucle, "en").empty());
    boucle.noms["wd:Q10"] = "Nommée";
    auto nommee = sagas_construire(f3, un, boucle, "en");
    ASSERT_EQ(nommee.size(), 1u);
    EXPECT_EQ(nommee[0].source, "manuel");
    EXPECT_EQ(nommee[0].total, 2u);
    boucle.non_groupees = {"wd:Q10"};
    EXPECT_TRUE(sagas_construire(f3, un, boucle, "en").empty());

    // A Wikidata saga named like a built-in table joins it, even with no film of the table.
    CacheSagas sw;
    sw.films["Q1"] = series({"Q10"});
    sw.films["Q2"] = series({"Q10"});
    sw.sagas["Q10"] = saga("STAR WARS", {});
    std::vector<FilmSaga> f4 = {film("a", "A", "Q1", 2000), film("b", "B", "Q2", 2001)};
    auto table = sagas_construire(f4, sw, {}, "en");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].cle, "table:starwars");
    EXPECT_EQ(table[0].nom, "Star Wars");
    EXPECT_EQ(table[0].total, 11u);
    EXPECT_TRUE(table[0].manquants.empty()); // table members without cached titles

    // A stored order gives the chronology and no dates; more than 40 missing members are cut.
    CacheSagas grande;
    grande.films["Q1"] = series({"Q10"});
    grande.films["Q2"] = series({"Q10"});
    std::vector<Membre> m;
    for (int i = 0; i < 45; ++i)
        m.push_back(membre("Q" + std::to_string(100 + i), "T" + std::to_string(i), static_cast<std::uint16_t>(2045 - i)));
    grande.sagas["Q10"] = saga("Grande", m);
    ReglageSagas ordre;
    ordre.ordres["wd:Q10"] = {"b", "inconnu", "b"};
    auto g = sagas_construire(f4, grande, ordre, "en");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].manquants.size(), 40u);
    EXPECT_EQ(g[0].manquants.front().titre, "T44");
    EXPECT_EQ(g[0].total, 45u);
    EXPECT_EQ(g[0].chrono, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(g[0].quand);
    EXPECT_EQ(g[0].source, "manuel");
}

TEST(SagasConstruction, CleMalFormeeNeFaitPasDeSaga)
{
    // The cache came from outside: a series id that is no Wikidata item id never becomes a key.
    CacheSagas cache;
    cache.films["Q1"] = series({"Q1:x"});
    cache.films["Q2"] = series({"Q1:x"});
    std::vector<FilmSaga> films = {film("a", "A", "Q1", 2000), film("b", "B", "Q2", 2001)};
    EXPECT_TRUE(sagas_construire(films, cache, {}, "en").empty());
}
