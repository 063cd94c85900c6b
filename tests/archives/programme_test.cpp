// The real program in its worker role, without any display: the lines of a listing, a
// request that is not JSON, and an extraction cancelled by the end of its input.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"

namespace fs = std::filesystem;
using namespace zizuze::test;

namespace {

std::vector<nlohmann::json> lignes(const std::string& sortie)
{
    std::vector<nlohmann::json> r;
    std::istringstream flux(sortie);
    for (std::string l; std::getline(flux, l);)
        r.push_back(nlohmann::json::parse(l));
    return r;
}

ResultatCommande travailleur(const std::string& entree)
{
    auto programme = dossier_build() / "bin" / "brenza-desktop";
    return executer({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", programme.string(), "--zizuze-archives-travail"},
                    entree);
}

} // namespace

TEST(ProgrammeTravailleur, ListerErreurEtAnnulation)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    ecrire_fichier(d / "a.txt", "un");
    auto z = executer({"env", "-C", d.chemin().string(), "python3", "-c",
                       "import zipfile\nwith zipfile.ZipFile('a.zip','w') as z: z.write('a.txt')"});
    ASSERT_EQ(z.code, 0) << z.erreurs;

    auto r = travailleur(nlohmann::json{{"op", "lister"}, {"chemin", (d / "a.zip").string()}}.dump() + "\n");
    EXPECT_EQ(r.code, 0);
    auto l = lignes(r.sortie);
    ASSERT_GE(l.size(), 2u);
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
        EXPECT_TRUE(l[i].contains("p")) << l[i];
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["entrees"][0]["chemin"], "a.txt");

    r = travailleur("pas du json\n");
    EXPECT_EQ(r.code, 0);
    l = lignes(r.sortie);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]["erreur"]["code"], "es");
    EXPECT_TRUE(l[0]["erreur"]["detail"].get<std::string>().starts_with("requête : "));

    r = travailleur(nlohmann::json{{"op", "extraire"}, {"chemin", (d / "a.zip").string()}, {"parent", (d / "x").string()}}
                        .dump() + "\nannuler\n");
    EXPECT_EQ(r.code, 0);
    l = lignes(r.sortie);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), nlohmann::json::parse(R"({"erreur":{"code":"annule","detail":""}})"));
    EXPECT_FALSE(fs::exists(d / "x/a.txt"));
}
