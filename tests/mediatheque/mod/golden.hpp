// Golden files of this folder: compared as JSON values; ZIZUZE_GOLDEN_ECRIRE=1 rewrites them.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zizuze::mediatheque::essai {

inline void comparer_golden(const nlohmann::json& valeur, const std::string& nom)
{
    const std::string chemin = std::string(ZIZUZE_DONNEES_MOD) + "/" + nom;
    if (std::getenv("ZIZUZE_GOLDEN_ECRIRE")) {
        std::ofstream(chemin) << valeur.dump(2) << "\n";
        return;
    }
    std::ifstream f(chemin);
    ASSERT_TRUE(f) << chemin;
    std::stringstream t;
    t << f.rdbuf();
    EXPECT_EQ(nlohmann::json::parse(t.str()), valeur) << nom << " :\n" << valeur.dump(2);
}

} // namespace zizuze::mediatheque::essai
