#include "plateforme/verrou.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using zizuze::plateforme::Verrou;

TEST(Verrou, UnDetenteurQuiLeveUneExceptionEmpoisonneEtLaDonneeResteLa)
{
    Verrou<std::vector<int>> v;
    EXPECT_THROW(
        {
            auto g = v.verrouiller();
            g->push_back(1);
            throw std::runtime_error("échec au milieu");
        },
        std::runtime_error);
    EXPECT_TRUE(v.empoisonne());

    int reprises = 0;
    {
        auto g = v.reprendre([&] { ++reprises; });
        EXPECT_TRUE(g.empoisonne());
        EXPECT_EQ(*g, std::vector<int>{1});
    }
    EXPECT_EQ(reprises, 1);
    EXPECT_FALSE(v.empoisonne());
    auto g = v.reprendre([&] { ++reprises; });
    EXPECT_EQ(reprises, 1);
}

TEST(Verrou, UneSortieNormaleNEmpoisonnePas)
{
    Verrou<int> v;
    { *v.verrouiller() = 3; }
    EXPECT_FALSE(v.empoisonne());
    // An exception already in flight when the guard was taken is not the holder's.
    try {
        throw 1;
    } catch (int) {
        auto g = v.verrouiller();
    }
    EXPECT_FALSE(v.empoisonne());
}

TEST(Verrou, ExclusionEntreFils)
{
    Verrou<long> v;
    std::vector<std::thread> fils;
    for (int i = 0; i < 4; ++i)
        fils.emplace_back([&] {
            for (int j = 0; j < 10000; ++j)
                ++*v.verrouiller();
        });
    for (auto& f : fils)
        f.join();
    EXPECT_EQ(*v.verrouiller(), 40000);
}
