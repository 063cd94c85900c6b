// The compiled-in fillers list and the checks made when reading such a document.
#include "mediatheque/enregistrements/fillers.hpp"
#include "mediatheque/enregistrements/plages.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace zizuze::mediatheque {
namespace {

std::string serie(const std::string& hors_serie, const std::string& mixtes, const std::string& plus = "")
{
    return R"({"series":[{"tmdb":7,"total":10,"horsSerie":")" + hors_serie + R"(","mixtes":")" + mixtes + "\"" + plus + "}]}";
}

TEST(EnregistrementsFillers, DocumentIntegreSeptSeries)
{
    testing::internal::CaptureStderr();
    const auto& liste = liste_fillers();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(liste.size(), 7u);
    const std::uint64_t tmdb[] = {30984, 46260, 31910, 37854, 46261, 12971, 62715};
    const std::uint32_t total[] = {366, 220, 500, 1168, 328, 291, 131};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(liste[i].tmdb, tmdb[i]);
        EXPECT_EQ(liste[i].total, total[i]);
        EXPECT_EQ(liste[i].suite_canon, i == 0);
    }
    EXPECT_EQ(liste[0].wikidata, "Q5362638");
    EXPECT_EQ(liste[0].hors_serie.front(), (Plage{33, 33}));
    EXPECT_EQ(liste[0].hors_serie[2], (Plage{64, 108}));
    EXPECT_EQ(liste[3].mixtes.back(), (Plage{991, 991}));
    EXPECT_EQ(liste[6].hors_serie, (std::vector<Plage>{{4, 4}, {15, 15}, {42, 46}, {68, 70}, {73, 76}}));
    EXPECT_EQ(liste[6].mixtes, (std::vector<Plage>{{1, 2}, {89, 89}}));

    // Every caller, from any thread, gets the same list.
    const std::vector<SerieFillers>* autre = nullptr;
    std::thread([&] { autre = &liste_fillers(); }).join();
    EXPECT_EQ(autre, &liste);
}

TEST(EnregistrementsFillers, Verifications)
{
    struct Cas {
        std::string document;
        std::string erreur; // empty: accepted
    };
    const Cas cas[] = {
        {serie("1-3, 5", "4"), ""},
        {serie("1-3,5", "3"), "série 7 : un épisode à la fois hors-série et mixte"},
        {serie("10", ""), ""},
        {serie("11", ""), "plage hors limites : 11"},
        {serie("0", ""), "plage hors limites : 0"},
        {serie("5-3", ""), "plage hors limites : 5-3"},
        {serie("3,3", ""), "plages pas croissantes : 3"},
        {serie("3,,5", ""), ""},
        {serie("", "x"), "plage illisible : x"},
        {serie("1-", ""), "plage illisible : 1-"},
        {serie("", "2-1"), "plage hors limites : 2-1"},
        {R"({"series":[{"total":10}]})", "fillers.json illisible"},
        {R"({"series":[{"tmdb":7}]})", "fillers.json illisible"},
        {R"({"series":[],"series":[]})", "fillers.json illisible"},
        {R"({"version":1})", "fillers.json illisible"},
        {R"({"series":[]} x)", "fillers.json illisible"},
        {R"({"nom":"x","version":2,"verifie":"d","sources":"s","series":[{"tmdb":1,"total":1,"note":"n","nom":"N"}]})", ""},
    };
    for (const Cas& c : cas) {
        auto r = fillers_lire(c.document);
        if (c.erreur.empty()) {
            EXPECT_TRUE(r.has_value()) << c.document << " : " << r.error();
        } else {
            ASSERT_FALSE(r.has_value()) << c.document;
            EXPECT_TRUE(r.error().starts_with(c.erreur)) << r.error();
        }
    }
    auto r = fillers_lire(serie("1-3, 5", "", R"(,"suiteCanon":true,"wikidata":null)"));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->front().suite_canon);
    EXPECT_FALSE(r->front().wikidata.has_value());
    EXPECT_EQ(r->front().hors_serie, (std::vector<Plage>{{1, 3}, {5, 5}}));
    EXPECT_FALSE(fillers_lire(serie("", ""))->front().suite_canon);
}

} // namespace
} // namespace zizuze::mediatheque
