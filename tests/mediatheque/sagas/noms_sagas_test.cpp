// Saga keys and the built-in saga tables.
#include "mediatheque/sagas/sagas_cles.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;

namespace {

TEST(SagasCles, Validite)
{
    const std::string m40(40, 'a'), m41(41, 'a');
    const std::vector<std::pair<std::string, bool>> cas{
        {"wd:Q1", true}, {"wd:Q123456789012345", true}, {"wd:Q1234567890123456", false}, {"wd:Q", false},
        {"wd:q12", false}, {"wd:Q12a", false}, {"wd:Q12:3", false}, {"wd:", false},
        {"table:mcu", true}, {"table:starwars", true}, {"table:startrek", true}, {"table:", false},
        {"table:MCU", false}, {"table:mcu ", false},
        {"m:" + m40, true}, {"m:" + m41, false}, {"m:Ma-Saga-2", true}, {"m:", false}, {"m:a_b", false},
        {"m:a b", false}, {"m:a:b", false}, {"sans deux points", false}, {"x:Q1", false}, {"", false},
        {"WD:Q1", false},
    };
    for (const auto& [cle, valide] : cas)
        EXPECT_EQ(saga_cle_valide(cle), valide) << cle;
}

TEST(SagasCles, TablesEtLangues)
{
    ASSERT_EQ(saga_tables().size(), 3u);
    EXPECT_EQ(saga_tables()[0].membres.size(), 37u);
    EXPECT_EQ(saga_tables()[1].membres.size(), 11u);
    EXPECT_EQ(saga_tables()[2].membres.size(), 13u);
    EXPECT_EQ(saga_tables()[0].alias.size(), 6u);
    EXPECT_TRUE(saga_tables()[2].alias.empty());

    auto sw = saga_table_du_film("Q6074");
    ASSERT_TRUE(sw);
    EXPECT_EQ(sw->id, "starwars");
    EXPECT_EQ(saga_table_du_film("Q388319")->id, "startrek");
    EXPECT_FALSE(saga_table_du_film("Q42"));
    EXPECT_EQ(saga_table_trouver("table:mcu")->noms[saga_langue_index("fr")], "Univers cinématographique Marvel");
    EXPECT_FALSE(saga_table_trouver("table:Mcu"));
    EXPECT_FALSE(saga_table_trouver("mcu"));

    EXPECT_EQ(saga_langue_index("fr"), 0u);
    EXPECT_EQ(saga_langue_index("it"), 4u);
    EXPECT_EQ(saga_langue_index("FR"), 1u);
    EXPECT_EQ(saga_langue_index("pt"), 1u);
}

TEST(SagasCles, DatesDansLUnivers)
{
    const auto& sw = *saga_table_trouver("table:starwars");
    const auto& mcu = *saga_table_trouver("table:mcu");
    std::vector<PlacementTable> placements{{5, "sw-q17738"}, {std::nullopt, "hors"}, {8, "sw-q6074"}, {99, "loin"}};
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(saga_dates_textes(placements, sw.membres, "fr"), (P{{"sw-q17738", "0 av. BY"}, {"sw-q6074", "34 ap. BY"}}));
    EXPECT_EQ(saga_dates_textes(placements, sw.membres, "en"), (P{{"sw-q17738", "0 BBY"}, {"sw-q6074", "34 ABY"}}));
    EXPECT_EQ(saga_dates_textes(placements, sw.membres, "Fr"), (P{{"sw-q17738", "0 BBY"}, {"sw-q6074", "34 ABY"}}));

    std::vector<PlacementTable> marvel{{0, "cap"}, {33, "sans-date"}};
    ASSERT_EQ(mcu.membres[33].wikidata, "Q102180106");
    EXPECT_EQ(saga_dates_textes(marvel, mcu.membres, "de"), (P{{"cap", "1943"}}));
    const MembreTable negatif[] = {{"Q1", {0, -500}}};
    std::vector<PlacementTable> un{{0, "ancien"}};
    EXPECT_EQ(saga_dates_textes(un, negatif, "fr"), (P{{"ancien", "-500"}}));
}

} // namespace
