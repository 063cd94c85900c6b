// A test's own environment and secret store, holding a TMDB key, with the fake services up.
#pragma once

#include "faux/trousseau_essai.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "monde_passes.hpp"
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <string>

namespace zizuze::mediatheque::essai {

struct CleTmdbEssai {
    zizuze::test::EnvironnementIsole env;
    zizuze::test::TrousseauEssai trousseau;
    bool ecrite = false;
    explicit CleTmdbEssai(const std::string& cle)
    {
        monde();
        ecrite = static_cast<bool>(zizuze::trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, cle, "TMDB"));
    }
};

} // namespace zizuze::mediatheque::essai
