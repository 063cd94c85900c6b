// Helpers of the media library records' tests: fixtures and the Python json oracle.
#pragma once

#include "support/environnement.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace zizuze::mediatheque::essai {

inline std::filesystem::path donnees(const std::string& nom)
{
    return test::dossier_sources() / "tests" / "mediatheque" / "enregistrements" / "donnees_enregistrements" / nom;
}

// What Python's json.dumps(obj, separators=(',', ':'), ensure_ascii=False) gives for the
// value that json.loads reads from `texte`.
inline std::string python_compact(const std::string& texte)
{
    const auto r = test::executer(
        {"python3", "-c",
         "import json,sys\n"
         "d=json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
         "sys.stdout.buffer.write(json.dumps(d,separators=(',',':'),ensure_ascii=False).encode('utf-8'))\n"},
        texte);
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return r.sortie;
}

} // namespace zizuze::mediatheque::essai
