// Copies of one title: grouping and the merge of their entries into versions.
#include "mediatheque/doublons/doublons.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;
// Not "json": the records' own namespace of that name is in scope too.
using Json = nlohmann::json;

namespace {

using Groupes = std::vector<std::vector<std::size_t>>;

ElementDoublon el(std::string titre, std::optional<std::uint64_t> annee = {}, std::optional<std::string> id = {})
{
    return {std::move(titre), std::move(id), annee};
}

Json copie(std::string id, std::uint64_t l, std::uint64_t h, std::size_t pistes)
{
    Json audio = Json::array();
    for (std::size_t i = 0; i < pistes; ++i)
        audio.push_back({{"rang", i}, {"codec", "aac"}, {"langue", "fr"}, {"canaux", 2}, {"extra", 1}});
    return {{"id", id}, {"nomFichier", id + ".mkv"}, {"lu", {{"qualite", "1080p"}}},
            {"video", {{"codec", "h264"}, {"largeur", l}, {"hauteur", h}, {"hdr", nullptr}}},
            {"audio", audio}, {"taille", 10}};
}

} // namespace

TEST(Doublons, TableDeGroupement)
{
    struct Cas {
        const char* nom;
        std::vector<ElementDoublon> elements;
        bool series;
        Groupes attendu;
    };
    const std::vector<Cas> cas = {
        {"annees voisines", {el("Alien", 2001), el("alien", 2002)}, false, {{0, 1}}},
        {"annees a deux ans", {el("Alien", 2001), el("Alien", 2003)}, false, {{0}, {1}}},
        {"annee inconnue, series", {el("Alien", 2001), el("Alien")}, true, {{0, 1}}},
        {"annee inconnue, films", {el("Alien", 2001), el("Alien")}, false, {{0}, {1}}},
        {"deux inconnues", {el("Alien"), el("Alien")}, false, {{0, 1}}},
        {"identifiants differents", {el("Alien", 2001, "Q1"), el("Alien", 2001, "Q2")}, false, {{0}, {1}}},
        {"meme identifiant", {el("Alien", 1979, "Q1"), el("Autre", 2020, "Q1")}, false, {{0, 1}}},
        {"chaine d'annees", {el("X", 2000), el("Y"), el("X", 2002), el("X", 2001)}, false, {{0, 2, 3}, {1}}},
        {"bonus", {el("", {}, "#a"), el("", {}, "#b"), el("", {}, "#a")}, false, {{0, 2}, {1}}},
        // An entry saying neither id nor year joins one work, never bridges two.
        {"pont sans indice, annees", {el("Dune", 1984), el("Dune"), el("Dune", 2021)}, true, {{0, 1}, {2}}},
        {"pont sans indice en premier", {el("Dune"), el("Dune", 1984), el("Dune", 2021)}, true, {{0, 1}, {2}}},
        {"pont sans indice, identifiants", {el("Dune", {}, "Q1"), el("Dune"), el("Dune", {}, "Q2")}, false,
         {{0, 1}, {2}}},
        {"deux sans indice et une oeuvre", {el("Dune"), el("Dune"), el("Dune", 1984)}, true, {{0, 1, 2}}},
        // A copy with a year but no id joins one identified work, never links two of them.
        {"annee sans identifiant entre deux", {el("Dune", 2021, "Q1"), el("Dune", 2021), el("Dune", 2021, "Q2")},
         false, {{0, 1}, {2}}},
        {"annee sans identifiant en premier", {el("Dune", 2021), el("Dune", 2021, "Q1"), el("Dune", 2021, "Q2")},
         false, {{0, 1}, {2}}},
        {"annee sans identifiant en dernier", {el("Dune", 2021, "Q1"), el("Dune", 2021, "Q2"), el("Dune", 2021)},
         false, {{0, 2}, {1}}},
        {"series, annee inconnue entre deux",
         {el("Dune", {}, "Q1"), el("Dune", 2000), el("Dune", 2000, "Q2")}, true, {{0, 1}, {2}}},
        {"meme identifiant par un titre et par l'identifiant",
         {el("Dune", 2021, "Q1"), el("Dune", 2021), el("Autre", 1990, "Q1")}, false, {{0, 1, 2}}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(doublons_grouper(c.elements, c.series), c.attendu) << c.nom;
}

TEST(Doublons, OrdreDesVersions)
{
    struct Cas {
        const char* nom;
        std::vector<Json> copies;
        std::vector<std::string> ordre;
    };
    Json sans_video = copie("a", 0, 0, 9);
    sans_video.erase("video");
    Json id_nombre = copie("z", 1920, 1080, 1);
    id_nombre["id"] = 5;
    const std::vector<Cas> cas = {
        {"plus de pixels", {copie("b", 1920, 1080, 3), copie("a", 3840, 2160, 1)}, {"a", "b"}},
        {"plus de pistes", {copie("a", 1920, 1080, 1), copie("b", 1920, 1080, 2)}, {"b", "a"}},
        {"plus petit id", {copie("ab", 1920, 1080, 1), copie("a", 1920, 1080, 1), copie("b", 1920, 1080, 1)},
         {"a", "ab", "b"}},
        {"sans video en dernier", {sans_video, copie("b", 640, 480, 0)}, {"b", "a"}},
        {"id non texte d'abord", {copie("a", 1920, 1080, 1), id_nombre}, {"5", "a"}},
    };
    for (const auto& c : cas) {
        auto r = versions_fusionner(c.copies);
        std::vector<std::string> ordre;
        for (const auto& v : r.entree["versions"])
            ordre.push_back(v["id"].is_string() ? v["id"].get<std::string>() : v["id"].dump());
        EXPECT_EQ(ordre, c.ordre) << c.nom;
        EXPECT_EQ(r.autres.size(), c.copies.size() - 1) << c.nom;
    }
}

TEST(Doublons, FusionDesEntrees)
{
    auto r = versions_fusionner({copie("b", 1920, 1080, 25), copie("a", 3840, 2160, 1)});
    EXPECT_EQ(r.entree["id"], "a");
    ASSERT_EQ(r.autres.size(), 1u);
    EXPECT_EQ(r.autres[0]["id"], "b");
    const auto& versions = r.entree["versions"];
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0], Json::parse(R"({"id":"a","nomFichier":"a.mkv","qualite":"1080p","codec":"h264",
        "largeur":3840,"hauteur":2160,"hdr":null,"dureeS":null,"taille":10,
        "audio":[{"rang":0,"codec":"aac","canaux":2,"profil":null,"titre":null,"langue":"fr"}]})"));
    EXPECT_EQ(versions[1]["audio"].size(), 20u);
    EXPECT_EQ(r.entree["pourEnfants"], nullptr);

    struct Cas {
        Json garde;
        std::vector<Json> autres;
        Json attendu;
    };
    auto avec = [](Json c, Json p) {
        c["pourEnfants"] = p;
        return c;
    };
    const std::vector<Cas> cas = {
        {Json(), {Json(true), Json(false)}, false},
        {Json(), {Json(true), Json(true)}, true},
        {Json(), {Json(), Json("oui")}, nullptr},
        {Json(false), {Json(true), Json(true)}, false},
    };
    for (const auto& c : cas) {
        std::vector<Json> copies = {avec(copie("a", 3840, 2160, 1), c.garde)};
        char id = 'b';
        for (const auto& p : c.autres)
            copies.push_back(avec(copie(std::string(1, id++), 640, 480, 1), p));
        EXPECT_EQ(versions_fusionner(copies).entree["pourEnfants"], c.attendu) << c.garde << c.autres[0];
    }

    auto seule = versions_fusionner({copie("a", 1, 1, 1)});
    EXPECT_FALSE(seule.entree.contains("versions"));
    EXPECT_TRUE(seule.autres.empty());
    EXPECT_TRUE(versions_fusionner({}).entree.is_null());
}
