// The Wikidata client and title record: entity readers on small hand-made entities, and the
// requests against the fake Wikidata and Wikipedia (tests/faux).
#include "faux/faux.hpp"
#include "internet/internet_essai.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/bases_en_ligne/wikidata_fiche.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace zizuze::internet;
using namespace zizuze::mediatheque;
using nlohmann::json;
using testing::ElementsAre;

namespace {

json declaration_id(std::string id, std::string rang = "normal")
{
    return {{"rank", rang}, {"mainsnak", {{"datavalue", {{"value", {{"id", id}}}}}}}};
}

json declaration_temps(std::string temps, std::string rang = "normal")
{
    return {{"rank", rang}, {"mainsnak", {{"datavalue", {{"value", {{"time", temps}}}}}}}};
}

json declaration_duree(std::string quantite, std::string unite)
{
    return {{"mainsnak", {{"datavalue", {{"value", {{"amount", quantite}, {"unit", unite}}}}}}}};
}

// A film entity with a label in each of fr, en, mul.
json film(std::string id, std::string titre = "Titre")
{
    return {{"id", id},
            {"labels", {{"fr", {{"value", titre}}}}},
            {"claims", {{"P31", json::array({declaration_id("Q11424")})}}}};
}

json libelles(std::map<std::string, std::string> l)
{
    json j = json::object();
    for (const auto& [langue, valeur] : l)
        j[langue] = {{"value", valeur}};
    return j;
}

} // namespace

TEST(WikidataCandidat, ClassesLibellesEtIdentifiant)
{
    json e = film("Q42", "Le Titre");
    auto c = wikidata_candidat(e, "fr");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->wikidata, "Q42");
    EXPECT_EQ(c->titre, "Le Titre");
    EXPECT_FALSE(c->serie);

    // Film and series classes: a film. Series alone: a series. Neither: no candidate.
    e["claims"]["P31"] = json::array({declaration_id("Q5398426"), declaration_id("Q11424")});
    EXPECT_FALSE(wikidata_candidat(e, "fr")->serie);
    e["claims"]["P31"] = json::array({declaration_id("Q1259759")});
    EXPECT_TRUE(wikidata_candidat(e, "fr")->serie);
    e["claims"]["P31"] = json::array({declaration_id("Q5")});
    EXPECT_FALSE(wikidata_candidat(e, "fr"));
    e["claims"]["P31"] = json::array({declaration_id("Q11424", "deprecated")});
    EXPECT_FALSE(wikidata_candidat(e, "fr"));

    // Label in L, else en, else mul; none: no candidate.
    e = film("Q1");
    e["labels"] = libelles({{"mul", "Multi"}});
    EXPECT_EQ(wikidata_candidat(e, "fr")->titre, "Multi");
    e["labels"] = libelles({{"mul", "Multi"}, {"en", "English"}});
    EXPECT_EQ(wikidata_candidat(e, "fr")->titre, "English");
    e["labels"] = libelles({{"de", "Deutsch"}});
    EXPECT_FALSE(wikidata_candidat(e, "fr"));

    // Ids read from answers must be "Q" and digits.
    for (const char* id : {"P31", "Q", "Q12a", "Q1&x=1", "L1"})
        EXPECT_FALSE(wikidata_candidat(film(id), "fr")) << id;
    e = film("Q1");
    e["id"] = 42;
    EXPECT_FALSE(wikidata_candidat(e, "fr"));
}

TEST(WikidataCandidat, AnneesDureesNomsEtDescription)
{
    json e = film("Q1", "Matrix");
    e["claims"]["P577"] = json::array({declaration_temps("+2001-00-00T00:00:00Z"),
                                       declaration_temps("+1999-05-19T00:00:00Z", "deprecated"),
                                       declaration_temps("-0100-01-01T00:00:00Z"), declaration_temps("+19"),
                                       declaration_temps("+2001-01-01T00:00:00Z")});
    e["claims"]["P1476"] = json::array({{{"mainsnak", {{"datavalue", {{"value", {{"text", "The Matrix"}}}}}}}}});
    auto c = wikidata_candidat(e, "fr");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->annee, 1999);
    EXPECT_THAT(c->annees, ElementsAre(1999, 2001));
    EXPECT_EQ(c->titre_original, "The Matrix");

    e["claims"]["P1476"][0]["mainsnak"]["datavalue"]["value"]["text"] = "Matrix";
    EXPECT_EQ(wikidata_candidat(e, "fr")->titre_original, std::nullopt);

    e["claims"].erase("P577");
    e["claims"]["P580"] = json::array({declaration_temps("+2007-01-01T00:00:00Z"), declaration_temps("+2005-01-01T00:00:00Z")});
    c = wikidata_candidat(e, "fr");
    EXPECT_EQ(c->annee, 2005);
    EXPECT_TRUE(c->annees.empty());

    struct Cas {
        const char* quantite;
        const char* unite;
        std::optional<std::uint32_t> minutes;
    } durees[] = {
        {"+5400", "http://www.wikidata.org/entity/Q11574", 90}, {"+1.5", "http://www.wikidata.org/entity/Q25235", 90},
        {"+90", "http://www.wikidata.org/entity/Q7727", 90},    {"+0", "http://www.wikidata.org/entity/Q7727", std::nullopt},
        {"+89.5", "1", 90},                                     {"-5", "1", std::nullopt},
        {"+abc", "1", std::nullopt},                            {"+1e12", "1", 4294967295u},
    };
    for (const auto& d : durees) {
        e["claims"]["P2047"] = json::array({declaration_duree(d.quantite, d.unite)});
        EXPECT_EQ(wikidata_candidat(e, "fr")->duree_min, d.minutes) << d.quantite;
    }

    e["labels"] = libelles({{"fr", "Bravo"}, {"en", "Alpha"}, {"mul", "Bravo"}, {"de", "Nein"}});
    e["aliases"] = {{"fr", json::array({{{"value", "Charlie"}}, {{"value", "Alpha"}}})}, {"de", json::array({{{"value", "X"}}})}};
    e["descriptions"] = libelles({{"en", "a film"}});
    c = wikidata_candidat(e, "fr");
    EXPECT_THAT(c->noms, ElementsAre("Alpha", "Bravo", "Charlie"));
    EXPECT_EQ(c->description, "a film");
    e["descriptions"] = libelles({{"mul", "multi"}});
    EXPECT_EQ(wikidata_candidat(e, "fr")->description, std::nullopt);
    json alias = json::array();
    for (int i = 10; i < 40; ++i)
        alias.push_back({{"value", "nom " + std::to_string(i)}});
    e["aliases"]["en"] = alias;
    c = wikidata_candidat(e, "fr");
    ASSERT_EQ(c->noms.size(), 24u);
    EXPECT_EQ(c->noms.front(), "Alpha");
    EXPECT_EQ(c->noms.back(), "nom 30");
}

TEST(WikidataEntite, SeriesVoisinsEtOrdinaux)
{
    auto avec_ordinal = [](std::string id, json valeurs, std::string rang = "normal") {
        json d = declaration_id(id, rang);
        json q = json::array();
        for (const auto& v : valeurs)
            q.push_back({{"datavalue", {{"value", v}}}});
        d["qualifiers"] = {{"P1545", q}};
        return d;
    };
    json e = film("Q1");
    e["claims"]["P179"] = json::array({avec_ordinal("Q10", {"2,5"}), avec_ordinal("Q11", {"deux", "3"}),
                                       avec_ordinal("Q12", {"1"}, "deprecated"), avec_ordinal("Q13", {42, "4"}),
                                       avec_ordinal("Q14", {"inf"})});
    e["claims"]["P8345"] = json::array({declaration_id("Q10"), declaration_id("Q20"), declaration_id("Q21", "deprecated")});
    EXPECT_THAT(wikidata_series_du_film(e),
                ElementsAre(SerieDuFilm{"Q10", 2.5}, SerieDuFilm{"Q11", std::nullopt}, SerieDuFilm{"Q13", 4.0},
                            SerieDuFilm{"Q14", std::nullopt}, SerieDuFilm{"Q20", std::nullopt}));

    json p8345 = json::array();
    for (int i = 30; i < 40; ++i)
        p8345.push_back(declaration_id("Q" + std::to_string(i)));
    e["claims"]["P8345"] = p8345;
    EXPECT_EQ(wikidata_series_du_film(e).size(), 8u);

    e["claims"]["P155"] = json::array({declaration_id("Q2"), declaration_id("Q3")});
    e["claims"]["P156"] = json::array({declaration_id("Q2"), declaration_id("Q4")});
    EXPECT_THAT(wikidata_voisins(e), ElementsAre("Q2", "Q3", "Q2", "Q4"));
    EXPECT_EQ(wikidata_ids_propriete(e, "P999"), std::vector<std::string>{});
}

TEST(WikidataSparql, FormesDesRequetes)
{
    std::vector<std::string> ids;
    for (int i = 1; i <= 81; ++i)
        ids.push_back("Q" + std::to_string(i));
    ids.push_back("Q1 } ?x ?y { ");
    auto requetes = wikidata_sparql_requetes(ids, "P4947");
    ASSERT_EQ(requetes.size(), 2u);
    EXPECT_THAT(requetes[0], testing::StartsWith("SELECT ?i ?t WHERE { VALUES ?i { wd:Q1 wd:Q2 "));
    EXPECT_THAT(requetes[0], testing::EndsWith(" wd:Q80 } ?i wdt:P4947 ?t }"));
    EXPECT_EQ(requetes[1], "SELECT ?i ?t WHERE { VALUES ?i { wd:Q81 } ?i wdt:P4947 ?t }");
    EXPECT_TRUE(wikidata_sparql_requetes(ids, "P1 }").empty());
    EXPECT_EQ(wikidata_sparql_requetes_affiches({"Q5", "Q6"})[0], "SELECT ?i ?p WHERE { VALUES ?i { wd:Q5 wd:Q6 } ?i wdt:P3383 ?p }");
    EXPECT_EQ(wikidata_sparql_adresse("SELECT ?i"), "https://query.wikidata.org/sparql?format=json&query=SELECT%20%3Fi");
    json reponse = {{"results", {{"bindings", json::array({
        {{"i", {{"value", "http://www.wikidata.org/entity/Q5"}}}, {"p", {{"value", "Affiche.jpg"}}}},
        {{"i", {{"value", "http://www.wikidata.org/entity/Q6"}}}},
        {{"i", {{"value", "http://www.wikidata.org/entity/Q7"}}}, {"t", {{"value", "x"}}}},
    })}}}};
    EXPECT_THAT(wikidata_sparql_lire(reponse, "p"), ElementsAre(std::pair<std::string, std::string>{"Q5", "Affiche.jpg"}));
}

namespace {

struct Monde {
    zizuze::test::AutoriteEssai autorite;
    std::unique_ptr<zizuze::test::ServeurFaux> serveur;
    Monde()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        serveur = std::make_unique<zizuze::test::ServeurFaux>(autorite.emettre(zizuze::test::noms_services_faux()));
        for (const auto& nom : zizuze::test::noms_services_faux())
            internet_essai_connecter_vers(nom, serveur->port());
    }
};

Monde& monde()
{
    static Monde m;
    return m;
}

// The decoded query parameters of a journal line.
std::map<std::string, std::string> parametres(const json& ligne)
{
    std::string chemin = ligne["chemin"];
    std::map<std::string, std::string> p;
    auto q = chemin.find('?');
    std::string reste = q == std::string::npos ? "" : chemin.substr(q + 1);
    auto decoder = [](std::string s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                r += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                r += s[i];
        }
        return r;
    };
    std::size_t debut = 0;
    while (debut <= reste.size()) {
        auto fin = reste.find('&', debut);
        if (fin == std::string::npos)
            fin = reste.size();
        auto morceau = reste.substr(debut, fin - debut);
        auto egal = morceau.find('=');
        if (egal != std::string::npos)
            p[morceau.substr(0, egal)] = decoder(morceau.substr(egal + 1));
        debut = fin + 1;
    }
    return p;
}

class Wikidata : public testing::Test {
protected:
    void SetUp() override
    {
        monde();
        monde().serveur->vider_journal();
        wikidata_essai_intervalle(std::chrono::nanoseconds(0));
    }
    void TearDown() override { wikidata_essai_intervalle(std::chrono::milliseconds(500)); }
};

} // namespace

TEST_F(Wikidata, RechercheUp2009EnFrancais)
{
    json serie = film("Q2", "Up (série)");
    serie["claims"]["P31"] = json::array({declaration_id("Q5398426")});
    json humain = film("Q3", "Quelqu'un");
    humain["claims"]["P31"] = json::array({declaration_id("Q5")});
    monde().serveur->scenario({{"wikidata",
                                {{"recherche",
                                  {{"Up 2009 haswbstatement:P31=Q11424", {"Q1", "Q2"}},
                                   {"Up haswbstatement:P31=Q5398426", {"Q2", "Q3", "Property:P31", "Q1&ids=Q9"}},
                                   {"Up", {"Q4", "Q2"}}}},
                                 {"noms", {{"Up", {"Q5", "Q1"}}}},
                                 {"entites", {{"Q1", film("Q1", "Là-haut")}, {"Q2", serie}, {"Q3", humain},
                                              {"Q4", film("Q4", "Up!")}}}}}});
    auto r = wikidata_chercher("  Up ", 2009, "fr");
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> trouves;
    for (const auto& [c, e] : *r) {
        trouves.push_back(c.wikidata);
        EXPECT_EQ(e["id"], c.wikidata);
    }
    EXPECT_THAT(trouves, ElementsAre("Q1", "Q2", "Q4"));
    EXPECT_TRUE((*r)[1].first.serie);

    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 7u);
    std::vector<std::pair<std::string, std::string>> recherches;
    for (int i = 0; i < 4; ++i) {
        auto p = parametres(journal[i]);
        EXPECT_EQ(p["action"], "query");
        EXPECT_EQ(p["format"], "json");
        recherches.emplace_back(p["srsearch"], p["srlimit"]);
    }
    EXPECT_THAT(recherches, ElementsAre(std::pair<std::string, std::string>{"Up 2009 haswbstatement:P31=Q11424", "10"},
                                        std::pair<std::string, std::string>{"Up haswbstatement:P31=Q5398426", "10"},
                                        std::pair<std::string, std::string>{"Up haswbstatement:P31=Q1259759", "10"},
                                        std::pair<std::string, std::string>{"Up", "8"}));
    EXPECT_EQ(journal[0]["chemin"], "/w/api.php?format=json&action=query&list=search&srlimit=10&srprop=&srsearch="
                                    "Up%202009%20haswbstatement%3AP31%3DQ11424");
    EXPECT_EQ(journal[4]["chemin"],
              "/w/api.php?format=json&action=wbsearchentities&type=item&limit=10&language=fr&uselang=fr&search=Up");
    EXPECT_EQ(journal[5]["chemin"],
              "/w/api.php?format=json&action=wbsearchentities&type=item&limit=6&language=en&uselang=en&search=Up");
    // One entity read, ids in the order they were first found, each once.
    EXPECT_EQ(journal[6]["chemin"], "/w/api.php?format=json&action=wbgetentities&props=labels|aliases|descriptions|claims|"
                                    "sitelinks&languages=fr|en|mul&sitefilter=frwiki|enwiki&ids=Q1|Q2|Q3|Q4|Q5");
    for (const auto& l : journal)
        EXPECT_EQ(l["hote"], "www.wikidata.org");
}

TEST_F(Wikidata, TitresLongsAnglaisVideEtLimites)
{
    json recherche = json::array();
    for (int i = 1; i <= 50; ++i)
        recherche.push_back("Q" + std::to_string(i));
    monde().serveur->scenario({{"wikidata", {{"recherche", {{"Alien haswbstatement:P31=Q11424", recherche}}}}}});
    auto r = wikidata_chercher("Alien", 1979, "en");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->empty());
    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(parametres(journal[0])["srsearch"], "Alien haswbstatement:P31=Q11424");
    EXPECT_EQ(parametres(journal[1])["srsearch"], "Alien haswbstatement:P31=Q5398426");
    EXPECT_EQ(parametres(journal[2])["srsearch"], "Alien");
    EXPECT_EQ(parametres(journal[3])["language"], "en");
    auto lus = parametres(journal[4])["ids"];
    EXPECT_EQ(std::count(lus.begin(), lus.end(), '|'), 44); // the 46th new id is dropped
    EXPECT_THAT(lus, testing::EndsWith("|Q45"));

    monde().serveur->vider_journal();
    r = wikidata_chercher(" \t \u3000", 2000, "fr");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_TRUE(monde().serveur->journal().empty());

    EXPECT_TRUE(wikidata_entites_lire({}, "fr", 6).value().empty());
    EXPECT_TRUE(monde().serveur->journal().empty());
}

TEST_F(Wikidata, UneRequeteEchoueToutEchoue)
{
    monde().serveur->scenario({{"routes", json::array({{{"prefixe", "/w/api.php?format=json&action=wbsearchentities"},
                                                        {"action", {{"statut", 503}, {"corps", "{}"}}}}})},
                               {"wikidata", {{"recherche", {{"Up", {"Q1"}}}}, {"entites", {{"Q1", film("Q1")}}}}}});
    auto r = wikidata_chercher("Up", std::nullopt, "fr");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP 503");
}

TEST_F(Wikidata, PlusieursFilsRestentEspaces)
{
    wikidata_essai_intervalle(std::chrono::milliseconds(500));
    monde().serveur->scenario({{"wikidata", json::object()}});
    std::vector<std::thread> fils;
    for (int i = 0; i < 3; ++i)
        fils.emplace_back([] { EXPECT_TRUE(wikidata_api("action=query&list=search&srlimit=1&srprop=&srsearch=x")); });
    for (auto& f : fils)
        f.join();
    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 3u);
    std::vector<double> t;
    for (const auto& l : journal)
        t.push_back(l["t"]);
    std::sort(t.begin(), t.end());
    // Departures are 0.5 s apart; arrivals also carry each handshake's time, which varies
    // on a loaded machine, so only their serialisation is checked here and the exact
    // spacing on the clock below.
    EXPECT_GE(t[1] - t[0], 0.3);
    EXPECT_GE(t[2] - t[1], 0.3);
    EXPECT_GE(t[2] - t[0], 0.8);

    // The clock itself: after one call, two more callers leave 0.5 s and 1 s later.
    wikidata_attendre();
    auto debut = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> sorties(2);
    fils.clear();
    for (int i = 0; i < 2; ++i)
        fils.emplace_back([&, i] {
            wikidata_attendre();
            sorties[std::size_t(i)] = std::chrono::steady_clock::now();
        });
    for (auto& f : fils)
        f.join();
    std::sort(sorties.begin(), sorties.end());
    EXPECT_GE(sorties[0] - debut, std::chrono::milliseconds(495));
    EXPECT_GE(sorties[1] - debut, std::chrono::milliseconds(995));
}

TEST_F(Wikidata, FicheComplete)
{
    json e = film("Q100", "La Guerre des étoiles");
    auto ids = [](std::initializer_list<int> n) {
        json a = json::array();
        for (int i : n)
            a.push_back(declaration_id("Q" + std::to_string(i)));
        return a;
    };
    e["claims"]["P136"] = ids({1, 2, 3, 4, 5});
    e["claims"]["P57"] = ids({10});
    e["claims"]["P161"] = ids({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31});
    e["claims"]["P2758"] = ids({40});
    e["claims"]["P1981"] = ids({41});
    e["claims"]["P1657"] = ids({42});
    e["claims"]["P345"] = json::array({{{"rank", "deprecated"}, {"mainsnak", {{"datavalue", {{"value", "tt0076759"}}}}}}});
    e["sitelinks"] = {{"frwiki", {{"title", "La Guerre des étoiles (film)"}}}, {"enwiki", {{"title", "Star Wars (film)"}}}};

    json entites = json::object();
    for (int i : {1, 2, 3, 4, 5, 10, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31})
        entites["Q" + std::to_string(i)] = {{"id", "Q" + std::to_string(i)}, {"labels", libelles({{"en", "nom" + std::to_string(i)}})}};
    entites["Q40"] = {{"labels", libelles({{"fr", "Unrated"}})}};
    entites["Q41"] = {{"labels", libelles({{"fr", "R"}})}};
    entites["Q42"] = {{"labels", libelles({{"fr", "PG-13"}})}};
    monde().serveur->scenario({{"wikidata", {{"entites", entites}}},
                               {"wikipedia", {{"fr.wikipedia.org", {{"La_Guerre_des_étoiles_(film)", std::string(40, 'x')}}},
                                              {"en.wikipedia.org", {{"Star_Wars_(film)", "Star Wars is a 1977 American epic space opera film."}}}}}});
    auto candidat = wikidata_candidat(e, "fr");
    ASSERT_TRUE(candidat);
    auto f = wikidata_fiche(*candidat, e, "fr");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->candidat, *candidat);
    EXPECT_THAT(f->genres, ElementsAre("nom1", "nom2", "nom3", "nom4"));
    EXPECT_THAT(f->realisateurs, ElementsAre("nom10"));
    EXPECT_EQ(f->acteurs.size(), 9u); // the first 10, less the third that has no label
    EXPECT_EQ(f->acteurs[2], "nom23");
    EXPECT_EQ(f->classification, 16); // "Unrated" reads as nothing, then "R"
    EXPECT_EQ(f->imdb, "tt0076759");
    EXPECT_EQ(f->synopsis, "Star Wars is a 1977 American epic space opera film.");
    EXPECT_EQ(f->lien_resume, "https://en.wikipedia.org/wiki/Star_Wars_%28film%29");

    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(parametres(journal[0])["ids"], "Q1|Q2|Q3|Q4|Q10|Q20|Q21|Q22|Q23|Q24|Q25|Q26|Q27|Q28|Q29|Q40|Q41|Q42");
    EXPECT_EQ(parametres(journal[0])["props"], "labels");
    EXPECT_EQ(journal[1]["hote"], "fr.wikipedia.org");
    EXPECT_EQ(journal[1]["chemin"], "/api/rest_v1/page/summary/La_Guerre_des_%C3%A9toiles_%28film%29");
    EXPECT_EQ(journal[2]["hote"], "en.wikipedia.org");
    EXPECT_EQ(journal[2]["chemin"], "/api/rest_v1/page/summary/Star_Wars_%28film%29");
}

TEST_F(Wikidata, FicheSansProprietesOuEnPanne)
{
    json e = film("Q7", "Court");
    e["sitelinks"] = {{"frwiki", {{"title", "Court"}}}, {"enwiki", {{"title", "Short"}}}};
    monde().serveur->scenario({{"routes", json::array({{{"hote", "fr.wikipedia.org"}, {"action", {{"statut", 500}, {"corps", "{}"}}}}})},
                               {"wikipedia", {{"en.wikipedia.org", {{"Short", std::string(41, 'y')}}}}}});
    auto c = *wikidata_candidat(e, "fr");
    testing::internal::CaptureStderr();
    auto f = wikidata_fiche(c, e, "fr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "médiathèque : résumé Wikipédia indisponible : HTTP 500\n");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->synopsis, std::string(41, 'y'));
    EXPECT_EQ(f->lien_resume, "https://en.wikipedia.org/wiki/Short");
    EXPECT_TRUE(f->genres.empty());
    EXPECT_EQ(f->classification, std::nullopt);
    EXPECT_EQ(f->imdb, std::nullopt);
    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 2u); // no label request: nothing to label
    EXPECT_EQ(journal[0]["hote"], "fr.wikipedia.org");

    // The label request fails: the error, and no Wikipedia request.
    monde().serveur->vider_journal();
    e["claims"]["P136"] = json::array({declaration_id("Q1")});
    monde().serveur->scenario({{"routes", json::array({{{"hote", "www.wikidata.org"}, {"action", {{"statut", 502}, {"corps", "{}"}}}}})}});
    f = wikidata_fiche(c, e, "fr");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "HTTP 502");
    EXPECT_EQ(monde().serveur->journal().size(), 1u);
}
