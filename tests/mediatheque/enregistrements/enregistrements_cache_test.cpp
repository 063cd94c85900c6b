// "mediatheque-cache.json": byte form of every record, strict reading, freshness rules.
#include "enregistrements_outils.hpp"
#include "mediatheque/enregistrements/cache/cache.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace zizuze::mediatheque {
namespace {

const std::string CACHE_VIDE =
    R"({"videos":{},"series":{},"sagas":{"films":{},"sagas":{}},"enrichi":{"intrigues":{},"affiches":{},"tmdb":{},"tmdb_erreur":null,"importes":{},"ia":{},"ordres":{}}})";

std::string ecrire(const Cache& c)
{
    std::string s;
    cache_ecrire_json(c, s);
    return s;
}

enum class Place { videos, series, films, sagas, intrigues, affiches, tmdb, importes, ia, ordres };

std::string nom_place(Place p)
{
    switch (p) {
    case Place::videos: return "videos";
    case Place::series: return "series";
    case Place::films: return "films";
    case Place::sagas: return "sagas";
    case Place::intrigues: return "intrigues";
    case Place::affiches: return "affiches";
    case Place::tmdb: return "tmdb";
    case Place::importes: return "importes";
    case Place::ia: return "ia";
    case Place::ordres: return "ordres";
    }
    return {};
}

std::string cle_place(Place p) { return p == Place::ordres ? "1399" : "k"; }

// A cache document holding one record `x` at place p, nothing else.
std::string dans(Place p, const std::string& x)
{
    const std::string m = "{\"" + cle_place(p) + "\":" + x + "}";
    switch (p) {
    case Place::videos:
    case Place::series: return "{\"" + nom_place(p) + "\":" + m + "}";
    case Place::films:
    case Place::sagas: return "{\"sagas\":{\"" + nom_place(p) + "\":" + m + "}}";
    default: return "{\"enrichi\":{\"" + nom_place(p) + "\":" + m + "}}";
    }
}

// The text the writer must give for that cache.
std::string ecrit(Place p, const std::string& x)
{
    std::string s = CACHE_VIDE;
    const std::string avant = p == Place::sagas ? "\"sagas\":{}}" : "\"" + nom_place(p) + "\":{}";
    const std::string apres = p == Place::sagas ? "\"sagas\":{\"k\":" + x + "}}"
                                                : "\"" + nom_place(p) + "\":{\"" + cle_place(p) + "\":" + x + "}";
    s.replace(s.find(avant), avant.size(), apres);
    return s;
}

struct Cas {
    Place place;
    std::string lu;
    std::optional<std::string> ecrit; // nullopt: the whole file is refused
};

void verifier(const std::vector<Cas>& cas)
{
    for (const Cas& c : cas) {
        const std::string document = dans(c.place, c.lu);
        auto r = cache_lire_json(document);
        if (!c.ecrit) {
            EXPECT_FALSE(r.has_value()) << "accepté à tort : " << document;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << document << "\n" << r.error();
        EXPECT_EQ(ecrire(*r), ecrit(c.place, *c.ecrit)) << document;
    }
}

const std::string E = R"("taille":1,"modifie":2,"media":"m")";
std::string entree(const std::string& sonde, const std::string& id = "null", const std::string& rep = "null")
{
    return R"({"taille":1,"modifie":2,"media":"m","sonde":)" + sonde + R"(,"sonde_echec":false,"identification":)" + id +
           R"(,"reperes":)" + rep + R"(,"ajoute":0})";
}
const std::string SONDE_MIN = R"({"duree_s":null,"video":null,"conteneur":null,"audio":[],"integres":[],"chapitres":[],"version":0})";
std::string sonde_avec(const std::string& membre, const std::string& valeur)
{
    return "{" + E + R"(,"sonde":{"audio":[],"integres":[],")" + membre + "\":" + valeur + "}}";
}

TEST(EnregistrementsCache, VideReelEtFichiersMinimaux)
{
    EXPECT_EQ(ecrire(Cache{}), CACHE_VIDE);
    for (const char* t : {"{}", " {} \n", R"({"autre":[1,{"x":null}],"encore":true})", R"({"enrichi":{}})",
                          R"({"enrichi":{"inconnu":1},"sagas":{"x":[]}})"}) {
        auto c = cache_lire_json(t);
        ASSERT_TRUE(c.has_value()) << t << c.error();
        EXPECT_EQ(*c, Cache{}) << t;
    }
    for (const char* t : {"", "[]", "null", "{} x", "{}}", R"({"videos":{},"videos":{}})", R"({"videos":null})",
                          R"({"videos":[]})", R"({"series":{"k":null}})"}) {
        EXPECT_FALSE(cache_lire_json(t).has_value()) << t;
    }
}

TEST(EnregistrementsCache, EntreesEtSondes)
{
    verifier({
        {Place::videos, "{" + E + "}", entree("null")},
        {Place::videos, R"([1,2,"m"])", entree("null")},
        {Place::videos, R"([1,2])", std::nullopt},
        {Place::videos, R"({"modifie":2,"media":"m"})", std::nullopt},
        {Place::videos, R"({"taille":1,"taille":1,"modifie":2,"media":"m"})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde_echec":null})", std::nullopt},
        {Place::videos, "{" + E + R"(,"ajoute":null})", std::nullopt},
        {Place::videos, "{" + E + R"(,"ajoute":-1})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[],"integres":[]}})", entree(SONDE_MIN)},
        {Place::videos, "{" + E + R"(,"sonde":{"integres":[]}})", std::nullopt},
        {Place::videos, sonde_avec("chapitres", "null"), std::nullopt},
        {Place::videos, sonde_avec("chapitres", "[[12.5,null],[3,\"x\"]]"),
         entree(R"({"duree_s":null,"video":null,"conteneur":null,"audio":[],"integres":[],"chapitres":[[12.5,null],[3.0,"x"]],"version":0})")},
        {Place::videos, sonde_avec("chapitres", "[[12.5]]"), std::nullopt},
        {Place::videos, sonde_avec("chapitres", "[[null,\"x\"]]"), std::nullopt},
        {Place::videos, sonde_avec("chapitres", "[[1,\"x\",2]]"), std::nullopt},
        {Place::videos, sonde_avec("video", R"({"bits":255})"),
         entree(R"({"duree_s":null,"video":{"codec":null,"profil":null,"bits":255,"largeur":null,"hauteur":null,"hdr":null},"conteneur":null,"audio":[],"integres":[],"chapitres":[],"version":0})")},
        {Place::videos, sonde_avec("video", R"({"bits":256})"), std::nullopt},
        {Place::videos, sonde_avec("duree_s", "60"),
         entree(R"({"duree_s":60.0,"video":null,"conteneur":null,"audio":[],"integres":[],"chapitres":[],"version":0})")},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[null],"integres":[]}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[{"rang":0,"defaut":true,"audiodescription":false,"canaux":-2}],"integres":[]}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[{"rang":1.0,"defaut":true,"audiodescription":false}],"integres":[]}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[{"rang":0,"audiodescription":false}],"integres":[]}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[{"rang":0,"defaut":true,"audiodescription":false,"titre":7}],"integres":[]}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[],"integres":[{"index":2,"force":false,"malentendants":false,"texte":true},{"index":3,"force":false,"malentendants":false,"texte":true,"effets":null}]}})",
         entree(R"({"duree_s":null,"video":null,"conteneur":null,"audio":[],"integres":[{"index":2,"langue":null,"titre":null,"force":false,"malentendants":false,"texte":true,"format":null,"codec":null,"effets":null},{"index":3,"langue":null,"titre":null,"force":false,"malentendants":false,"texte":true,"format":null,"codec":null,"effets":null}],"chapitres":[],"version":0})")},
        {Place::videos, "{" + E + R"(,"sonde":{"audio":[],"integres":[{"index":2,"force":false,"texte":true}]}})", std::nullopt},
    });
    // A path given twice keeps the later entry.
    auto c = cache_lire_json(R"({"videos":{"v":{"taille":1,"modifie":1,"media":"a"},"v":{"taille":2,"modifie":2,"media":"b"}}})");
    ASSERT_TRUE(c.has_value()) << c.error();
    ASSERT_EQ(c->videos.size(), 1u);
    EXPECT_EQ(c->videos.at("v").media, "b");
    // A duration that is not finite is written null and reads back as absent.
    Cache nan;
    nan.videos["v"].sonde.emplace().duree_s = std::nan("");
    auto relu = cache_lire_json(ecrire(nan));
    ASSERT_TRUE(relu.has_value());
    EXPECT_FALSE(relu->videos.at("v").sonde->duree_s.has_value());
}

TEST(EnregistrementsCache, Identifications)
{
    const std::string id_min = R"({"verdict":"panne","raison":null,"infos":null,"question":"","essaye_le":0,"methode":0})";
    const std::string infos = R"("infos":{"wikidata":"Q1","titre":"T"})";
    verifier({
        {Place::series, R"({"verdict":"panne","essaye_le":0})", id_min},
        {Place::series, R"(["panne",null,null])", std::nullopt},
        {Place::series, R"(["panne",null,null,"",0])", id_min},
        {Place::series, R"({"essaye_le":0})", std::nullopt},
        {Place::series, R"({"verdict":"sur"})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"methode":3.0})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"methode":null})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"question":null})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"methode":256})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,)" + infos + "}",
         R"({"verdict":"sur","raison":null,"infos":{"wikidata":"Q1","titre":"T","titre_original":null,"annee":null,"duree_min":null,"genres":[],"realisateurs":[],"acteurs":[],"classification":null,"synopsis":null,"lien_resume":null,"imdb":null},"question":"","essaye_le":0,"methode":0})"},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"infos":{"wikidata":"Q1","titre":"T","annee":70000}})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"infos":{"wikidata":"Q1","titre":"T","genres":[1]}})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"infos":{"wikidata":"Q1"}})", std::nullopt},
        {Place::series, R"({"verdict":"sur","essaye_le":0,"infos":{"wikidata":"Q1","titre":"T","classification":256}})", std::nullopt},
        {Place::videos, "{" + E + R"(,"identification":{"verdict":"sur","essaye_le":0,"methode":3,"question":"T|2024","infos":{"wikidata":"Q1","titre":"T","annee":2024}}})",
         entree("null", R"({"verdict":"sur","raison":null,"infos":{"wikidata":"Q1","titre":"T","titre_original":null,"annee":2024,"duree_min":null,"genres":[],"realisateurs":[],"acteurs":[],"classification":null,"synopsis":null,"lien_resume":null,"imdb":null},"question":"T|2024","essaye_le":0,"methode":3})")},
    });
}

TEST(EnregistrementsCache, IdentificationARefaire)
{
    auto id = [](std::string verdict, std::uint64_t le, std::uint8_t methode, std::string question = "T|") {
        Identification i;
        i.verdict = std::move(verdict);
        i.essaye_le = le;
        i.methode = methode;
        i.question = std::move(question);
        return i;
    };
    constexpr std::uint64_t T = 10'000'000'000;
    constexpr std::uint64_t JOUR = 86'400'000;
    struct Cas {
        std::optional<Identification> id;
        std::uint64_t maintenant;
        bool attendu;
    };
    const Cas cas[] = {
        {std::nullopt, T, true},
        {id("panne", T - 3'600'000, 0), T, false},
        {id("panne", T - 3'600'001, 0), T, true},
        {id("panne", T + 5, 0), T, false}, // from the future: elapsed 0
        {id("inconnu", T - 29 * JOUR, 3), T, false},
        {id("inconnu", T - 30 * JOUR - 1, 3), T, true},
        {id("inconnu", T, 2), T, true},
        {id("doute", 0, 3), T, false},
        {id("doute", T, 2), T, true},
        {id("sur", 0, 3), T, false},
        {id("sur", 0, 3, "Autre|"), T, true},
        {id("bizarre", 0, 0), T, false},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(identification_a_refaire(c.maintenant, c.id ? &*c.id : nullptr, "T|"), c.attendu)
            << (c.id ? c.id->verdict : "aucune");
}

TEST(EnregistrementsCache, Reperes)
{
    auto rc = [](const std::string& r) { return "{" + E + R"(,"reperes":)" + r + "}"; };
    verifier({
        {Place::videos, rc(R"({"version":1,"reperes":{"source":"manuel","confiance":100}})"),
         entree("null", "null", R"({"version":1,"reperes":{"intro":null,"generique":null,"source":"manuel","confiance":100}})")},
        {Place::videos, rc(R"({"version":1,"reperes":{"intro":[95,180],"source":"chapitres","confiance":100,"autre":{"a":[1,2]}}})"),
         entree("null", "null", R"({"version":1,"reperes":{"intro":[95,180],"generique":null,"source":"chapitres","confiance":100}})")},
        {Place::videos, rc(R"({"version":1,"reperes":{"confiance":92,"source":"empreinte","generique":1290}})"),
         entree("null", "null", R"({"version":1,"reperes":{"intro":null,"generique":1290,"source":"empreinte","confiance":92}})")},
        {Place::videos, rc(R"({"version":1,"reperes":[[1,2],null,"manuel",255]})"),
         entree("null", "null", R"({"version":1,"reperes":{"intro":[1,2],"generique":null,"source":"manuel","confiance":255}})")},
        {Place::videos, rc(R"([1])"), entree("null", "null", R"({"version":1,"reperes":null})")},
        {Place::videos, rc(R"({"version":1,"reperes":null})"), entree("null", "null", R"({"version":1,"reperes":null})")},
        {Place::videos, rc(R"({"reperes":null})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":[null,null]})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"intro":[95],"source":"m","confiance":1}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"intro":[95,180,200],"source":"m","confiance":1}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"intro":[95,4294967296],"source":"m","confiance":1}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"source":"m","confiance":100.0}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"source":"m","confiance":-1}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"source":"m","confiance":256}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"source":1,"confiance":2}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"confiance":2}})"), std::nullopt},
        {Place::videos, rc(R"({"version":1,"reperes":{"source":"m","confiance":2,"source":"m"}})"), std::nullopt},
    });
}

TEST(EnregistrementsCache, Sagas)
{
    verifier({
        {Place::films, R"({"version":2})", R"({"version":2,"series":[],"voisins":[],"lu_le":0,"panne":false})"},
        {Place::films, R"({"version":2,"series":[["Q1",2],["Q2",null]],"voisins":["Q3"],"lu_le":0,"panne":false})",
         R"({"version":2,"series":[["Q1",2.0],["Q2",null]],"voisins":["Q3"],"lu_le":0,"panne":false})"},
        {Place::films, R"({"series":[]})", std::nullopt},
        {Place::films, R"({"version":2,"series":[["Q1",2,3]]})", std::nullopt},
        {Place::films, R"({"version":2,"series":[["Q1"]]})", std::nullopt},
        {Place::films, R"({"version":2,"series":[[1,2]]})", std::nullopt},
        {Place::sagas, R"({"version":2,"nom":null,"liste":false,"membres":[{"wikidata":"Q3","titre":"T","annee":1999,"ordre":null}],"langue":"fr","lu_le":0,"panne":false})",
         R"({"version":2,"nom":null,"liste":false,"membres":[{"wikidata":"Q3","titre":"T","annee":1999,"ordre":null}],"langue":"fr","lu_le":0,"panne":false})"},
        {Place::sagas, R"({"version":2,"membres":[{"wikidata":"Q3","titre":"T"}]})",
         R"({"version":2,"nom":null,"liste":false,"membres":[{"wikidata":"Q3","titre":"T","annee":null,"ordre":null}],"langue":"","lu_le":0,"panne":false})"},
        {Place::sagas, R"({"nom":"N","liste":false,"membres":[],"langue":"fr","lu_le":0,"panne":false})", std::nullopt},
        {Place::sagas, R"({"version":2,"membres":[{"titre":"T"}]})", std::nullopt},
        {Place::sagas, R"({"version":2,"membres":[{"wikidata":"Q3"}]})", std::nullopt},
    });
    // Film keys are ordered by bytes: Q100 before Q99.
    auto c = cache_lire_json(R"({"sagas":{"films":{"Q99":{"version":2},"Q100":{"version":2}}}})");
    ASSERT_TRUE(c.has_value());
    const std::string t = ecrire(*c);
    EXPECT_LT(t.find("\"Q100\""), t.find("\"Q99\""));
}

TEST(EnregistrementsCache, SagasPerimees)
{
    constexpr std::uint64_t JOUR = 86'400'000;
    constexpr std::uint64_t T = 100 * JOUR;
    auto film = [](std::uint8_t v, std::uint64_t lu, bool panne) { return SeriesDuFilm{v, {}, {}, lu, panne}; };
    EXPECT_TRUE(series_du_film_perimees(T, nullptr));
    EXPECT_TRUE(series_du_film_perimees(T, &static_cast<const SeriesDuFilm&>(film(1, T - JOUR, false))));
    const SeriesDuFilm a = film(2, T - 29 * JOUR, false), b = film(2, T - 30 * JOUR, false), c = film(2, T - 30 * JOUR - 1, false),
                       d = film(2, T - 25 * 3'600'000, true), e = film(2, T + JOUR, false), f = film(2, 0, false);
    EXPECT_FALSE(series_du_film_perimees(T, &a));
    EXPECT_FALSE(series_du_film_perimees(T, &b));
    EXPECT_TRUE(series_du_film_perimees(T, &c));
    EXPECT_TRUE(series_du_film_perimees(T, &d));
    EXPECT_FALSE(series_du_film_perimees(T, &e));
    EXPECT_TRUE(series_du_film_perimees(T, &f));

    SagaLue s;
    s.version = 2;
    s.langue = "fr";
    s.lu_le = T - 60'000;
    EXPECT_FALSE(saga_lue_perimee(T, &s, "fr"));
    EXPECT_TRUE(saga_lue_perimee(T, &s, "en"));
    s.langue.clear(); // only failures so far
    EXPECT_TRUE(saga_lue_perimee(T, &s, "fr"));
    EXPECT_TRUE(saga_lue_perimee(T, nullptr, "fr"));
    EXPECT_EQ(cle_saga_cache("wd:Q42"), "Q42");
    EXPECT_EQ(cle_saga_cache("table:x"), "table:x");
}

TEST(EnregistrementsCache, Enrichissement)
{
    verifier({
        {Place::affiches, R"({"le":5})", R"({"fichier":null,"licence":null,"auteur":null,"page":null,"le":5})"},
        {Place::intrigues, R"({"court":"C","lu_le":9})", R"({"court":"C","complet":null,"langue":null,"lien":null,"le":0,"version":0})"},
        {Place::intrigues, R"(["C",null,"fr"])", R"({"court":"C","complet":null,"langue":"fr","lien":null,"le":0,"version":0})"},
        {Place::intrigues, R"(["C",null,"fr",null,1,1,"trop"])", std::nullopt},
        {Place::intrigues, R"({"version":4294967296})", std::nullopt},
        {Place::importes, R"({"titre":"T","annee":2001,"le":42})",
         R"({"titre":"T","titre_original":null,"annee":2001,"resume":null,"imdb":null,"tmdb":null,"affiche":null,"fond":null,"le":42})"},
        {Place::importes, R"({"annee":65536})", std::nullopt},
        {Place::ia, R"({})", R"({"texte":null,"le":0})"},
        {Place::ia, R"({"texte":null,"texte":null})", std::nullopt},
        {Place::ia, R"({"le":null})", std::nullopt},
    });
    auto c = cache_lire_json(R"({"enrichi":{"tmdb_erreur":"refusee","intrigues":{"Q9:fr":{},"Q10:fr":{}}}})");
    ASSERT_TRUE(c.has_value());
    const std::string t = ecrire(*c);
    EXPECT_NE(t.find("\"tmdb_erreur\":\"refusee\""), std::string::npos);
    EXPECT_LT(t.find("Q10:fr"), t.find("Q9:fr"));
}

TEST(EnregistrementsCache, EnrichissementARefaire)
{
    constexpr std::uint64_t T30 = 2'592'000'000;
    constexpr std::uint64_t T = 10 * T30;
    const Intrigue negative{std::nullopt, std::nullopt, std::nullopt, std::nullopt, T - T30, 1};
    const Intrigue negative_vieille{std::nullopt, std::nullopt, std::nullopt, std::nullopt, T - T30 - 1, 1};
    const Intrigue trouvee{"Court", std::nullopt, "fr", std::nullopt, 0, 1};
    const Intrigue sans_version{"Court", std::nullopt, "fr", std::nullopt, T, 0};
    EXPECT_TRUE(intrigue_a_chercher(T, nullptr));
    EXPECT_FALSE(intrigue_a_chercher(T, &negative));
    EXPECT_TRUE(intrigue_a_chercher(T, &negative_vieille));
    EXPECT_FALSE(intrigue_a_chercher(T, &trouvee));
    EXPECT_TRUE(intrigue_a_chercher(T, &sans_version));

    const AfficheLibre a_neg{std::nullopt, std::nullopt, std::nullopt, std::nullopt, T - T30};
    const AfficheLibre a_vieille{std::nullopt, std::nullopt, std::nullopt, std::nullopt, T - T30 - 1};
    const AfficheLibre a_ok{"/x.jpg", std::nullopt, std::nullopt, std::nullopt, 0};
    EXPECT_TRUE(affiche_libre_a_chercher(T, nullptr));
    EXPECT_FALSE(affiche_libre_a_chercher(T, &a_neg));
    EXPECT_TRUE(affiche_libre_a_chercher(T, &a_vieille));
    EXPECT_FALSE(affiche_libre_a_chercher(T, &a_ok));

    const ResumeIa r_neg{std::nullopt, T - T30 + 1}, r_neg30{std::nullopt, T - T30}, r_ok{"Texte", 0};
    EXPECT_TRUE(resume_ia_a_proposer(T, nullptr));
    EXPECT_FALSE(resume_ia_a_proposer(T, &r_neg));
    EXPECT_TRUE(resume_ia_a_proposer(T, &r_neg30));
    EXPECT_FALSE(resume_ia_a_proposer(T, &r_ok));
}

TEST(EnregistrementsCache, FichesEtOrdresTmdb)
{
    verifier({
        {Place::tmdb, R"({"le":7,"version":3})",
         R"({"tmdb":null,"origine":null,"titre":null,"resume":null,"langue":null,"affiche":null,"fond":null,"acteurs":[],"le":7,"version":3})"},
        {Place::tmdb, R"({"tmdb":5,"genres":[18,35],"tous_publics":true,"acteurs":[{"nom":"N"}],"le":7,"version":3})",
         R"({"tmdb":5,"origine":null,"titre":null,"resume":null,"langue":null,"affiche":null,"fond":null,"acteurs":[{"nom":"N","role":null,"photo":null}],"genres":[18,35],"tous_publics":true,"le":7,"version":3})"},
        {Place::tmdb, R"({"genres":[],"tous_publics":false})",
         R"({"tmdb":null,"origine":null,"titre":null,"resume":null,"langue":null,"affiche":null,"fond":null,"acteurs":[],"le":0,"version":0})"},
        {Place::tmdb, R"({"acteurs":[{"role":"R"}]})", std::nullopt},
        {Place::tmdb, R"({"tous_publics":null})", std::nullopt},
        {Place::tmdb, R"({"genres":null})", std::nullopt},
        {Place::tmdb, R"({"genres":[-1]})", std::nullopt},
        {Place::ordres, R"({"comptes":[[1,10],[2,8]],"groupe":null,"le":7})", R"({"comptes":[[1,10],[2,8]],"groupe":null,"le":7})"},
        {Place::ordres, R"({"groupe":{"id":"g","saisons":[{"numero":1,"episodes":[[1,2]]}]}})",
         R"({"comptes":[],"groupe":{"id":"g","nom":"","saisons":[{"numero":1,"nom":null,"episodes":[[1,2]]}]},"le":0})"},
        {Place::ordres, R"({"comptes":[[1,10,3]]})", std::nullopt},
        {Place::ordres, R"({"comptes":[[1]]})", std::nullopt},
        {Place::ordres, R"({"groupe":{"saisons":[]}})", std::nullopt},
        {Place::ordres, R"({"groupe":{"id":"g","saisons":[{"episodes":[]}]}})", std::nullopt},
        {Place::ordres, R"({"groupe":{"id":"g","saisons":[{"numero":1,"episodes":[[70000,1]]}]}})", std::nullopt},
    });
    // Series ids are numbers: 9 before 10; a name that is not a plain decimal refuses the file.
    auto c = cache_lire_json(R"({"enrichi":{"ordres":{"10":{},"9":{},"18446744073709551615":{},"9":{"le":3}}}})");
    ASSERT_TRUE(c.has_value()) << c.error();
    EXPECT_NE(ecrire(*c).find(R"("ordres":{"9":{"comptes":[],"groupe":null,"le":3},"10":)"), std::string::npos);
    for (const char* nom : {"01", "-1", "+1", "1.0", "abc", "", " 1", "18446744073709551616"})
        EXPECT_FALSE(cache_lire_json(std::string(R"({"enrichi":{"ordres":{")") + nom + R"(":{}}}})").has_value()) << nom;
}

TEST(EnregistrementsCache, FraicheurTmdb)
{
    constexpr std::uint64_t J = 86'400'000;
    constexpr std::uint64_t T = 1000 * J;
    auto fiche = [](std::optional<std::uint64_t> id, std::uint64_t le, std::uint32_t v) {
        FicheTmdb f;
        f.tmdb = id;
        f.le = le;
        f.version = v;
        return f;
    };
    struct Cas {
        FicheTmdb f;
        bool attendu;
    };
    const Cas cas[] = {
        {fiche(1, T, 1), true},       {fiche(1, T, 2), true},        {fiche(std::nullopt, T - 29 * J, 2), false},
        {fiche(std::nullopt, T - 30 * J, 2), true}, {fiche(1, T - 59 * J, 3), false}, {fiche(1, T - 60 * J, 3), true},
        {fiche(std::nullopt, T - 30 * J, 3), true}, {fiche(std::nullopt, T - 29 * J, 3), false},
    };
    EXPECT_TRUE(fiche_tmdb_a_chercher(T, nullptr));
    for (const Cas& c : cas)
        EXPECT_EQ(fiche_tmdb_a_chercher(T, &c.f), c.attendu) << c.f.version << " " << (T - c.f.le) / J;

    const OrdreTmdb recent{{}, std::nullopt, T - J}, tout_recent{{}, std::nullopt, T - J + 1}, vieux{{}, std::nullopt, T - 60 * J};
    EXPECT_TRUE(ordre_tmdb_a_relire(T, nullptr, false));
    EXPECT_FALSE(ordre_tmdb_a_relire(T, &recent, false));
    EXPECT_TRUE(ordre_tmdb_a_relire(T, &recent, true));
    EXPECT_FALSE(ordre_tmdb_a_relire(T, &tout_recent, true));
    EXPECT_TRUE(ordre_tmdb_a_relire(T, &vieux, false));
}

TEST(EnregistrementsCache, FixtureIdentiqueEtConformeAPython)
{
    const std::string canonique = test::lire_fichier(essai::donnees("cache.json"));
    auto c = cache_lire_json(canonique);
    ASSERT_TRUE(c.has_value()) << c.error();
    EXPECT_EQ(ecrire(*c), canonique);
    EXPECT_EQ(essai::python_compact(canonique), canonique);

    // The same data written loosely (spaces, \u escapes, "\/", 1E2, 1.5e-7): our writer
    // and Python's must agree byte for byte, and give the same record.
    const std::string lache = test::lire_fichier(essai::donnees("cache_lache.json"));
    auto l = cache_lire_json(lache);
    ASSERT_TRUE(l.has_value()) << l.error();
    EXPECT_EQ(ecrire(*l), essai::python_compact(lache));
    EXPECT_EQ(*l, *c);

    // Every record kind is there.
    EXPECT_EQ(c->videos.size(), 3u);
    EXPECT_EQ(c->series.size(), 2u);
    EXPECT_EQ(c->sagas.films.size(), 2u);
    EXPECT_EQ(c->sagas.sagas.size(), 2u);
    EXPECT_EQ(c->enrichi.intrigues.size(), 2u);
    EXPECT_EQ(c->enrichi.affiches.size(), 2u);
    EXPECT_EQ(c->enrichi.tmdb.size(), 2u);
    EXPECT_EQ(c->enrichi.importes.size(), 1u);
    EXPECT_EQ(c->enrichi.ia.size(), 2u);
    EXPECT_EQ(c->enrichi.ordres.size(), 2u);
    EXPECT_EQ(c->videos.begin()->second.taille, UINT64_MAX);
}

TEST(EnregistrementsCache, MapsEcritesEnOrdreDOctets)
{
    Cache c;
    for (const char* cle : {"b", "Q9", "a", "Q10", "Z", "é", "~"})
        c.series[cle].verdict = "sur";
    const std::string t = ecrire(c);
    std::vector<std::size_t> positions;
    for (const char* cle : {"Q10", "Q9", "Z", "a", "b", "~", "é"})
        positions.push_back(t.find(std::string("\"") + cle + "\":"));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << t;
}

} // namespace
} // namespace zizuze::mediatheque
