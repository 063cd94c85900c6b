// Language words of names and tracks read as two-letter codes.
#include "caracteres/langues.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zizuze::caracteres;

TEST(Langues, MotsDeLangue)
{
    const std::vector<std::pair<const char*, std::optional<std::string>>> cas{
        {"Français", "fr"}, {"FRE", "fr"}, {"fra", "fr"}, {"TrueFrench", "fr"}, {"Español", "es"},
        {"Deutsch", "de"}, {"jpn", "ja"}, {"pol", "pl"},
        {"kr", std::nullopt}, {"jp", std::nullopt}, {"cn", std::nullopt}, {"", std::nullopt},
        {"f", std::nullopt}, {"vostfr", std::nullopt}, {"multi", std::nullopt}, {"vo", std::nullopt},
        {"portuguesexx", std::nullopt},
    };
    for (const auto& [mot, code] : cas)
        EXPECT_EQ(langue_vers_code(mot), code) << mot;
}
