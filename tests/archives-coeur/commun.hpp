// Helpers of the archive engine tests: fixtures made with the real tools.
#pragma once

#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zizuze::archives::test {

namespace fs = std::filesystem;
using zizuze::test::DossierTemporaire;
using zizuze::test::executer;
using zizuze::test::lire_fichier;
using zizuze::test::ecrire_fichier;

// Runs a tool in a folder (through env -C, no shell) and fails the test when it fails.
inline void lancer(const fs::path& dossier, std::vector<std::string> args) {
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = executer(tout);
    ASSERT_EQ(r.code, 0) << args[0] << " : " << r.erreurs;
}

// Runs a Python snippet with arguments.
inline void python(const std::string& code, std::vector<std::string> args = {}) {
    std::vector<std::string> tout = {"python3", "-c", code};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = executer(tout);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

} // namespace zizuze::archives::test
