// Fixtures of the archive worker tests: archives made with real tools, and the worker run
// as a process with a request on its input.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"

namespace zizuze::archives::essai {

namespace fs = std::filesystem;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;
using zizuze::test::lire_fichier;

inline void python(const std::string& code, std::vector<std::string> args = {})
{
    std::vector<std::string> tout = {"python3", "-c", code};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = zizuze::test::executer(tout);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

inline void outil(const fs::path& dossier, std::vector<std::string> args)
{
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = zizuze::test::executer(tout);
    ASSERT_EQ(r.code, 0) << args[0] << " : " << r.erreurs;
}

// A tar of `nombre` small files "<racine>/dNN/fNNNNN" in 40 folders, each holding its number
// written on `chiffres` digits.
inline void tar_petits_fichiers(const fs::path& tar, int nombre, int chiffres, const std::string& racine)
{
    python(R"(
import io, sys, tarfile
nombre, chiffres, racine = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with tarfile.open(sys.argv[1], "w") as t:
    for i in range(nombre):
        donnees = b"%0*d" % (chiffres, i)
        info = tarfile.TarInfo("%s/d%02d/f%05d" % (racine, i % 40, i)); info.size = len(donnees)
        t.addfile(info, io.BytesIO(donnees))
)",
           {tar.string(), std::to_string(nombre), std::to_string(chiffres), racine});
}

// The regular files under a folder: those with their names, or (`caches`) the hidden ones an
// extraction writes before it names them.
inline std::size_t fichiers_sous(const fs::path& racine, bool caches)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if (it->is_regular_file(ec) && (nom.starts_with('.') && nom.ends_with(".zizuze-part")) == caches)
            ++n;
    }
    return n;
}

// What a worker wrote: its lines parsed, and its exit status.
struct Sortie {
    std::vector<nlohmann::json> lignes;
    int code = -1;
    const nlohmann::json& finale() const { return lignes.back(); }
    std::size_t progressions() const
    {
        std::size_t n = 0;
        for (const auto& l : lignes)
            n += l.contains("p");
        return n;
    }
};

// Runs `programme` (default: this test program) as the worker with `entree` on its input,
// which then closes.
Sortie travailleur(const std::string& entree, std::vector<std::string> devant = {});

inline std::string requete(const nlohmann::json& r)
{
    return r.dump() + "\n";
}

std::vector<std::string> arborescence(const fs::path& racine);

} // namespace zizuze::archives::essai
