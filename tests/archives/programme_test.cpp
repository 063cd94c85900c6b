// The real program in its worker role, without any display: the lines of a listing, a
// request that is not JSON, and an extraction cancelled by the end of its input.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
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

// Names that are not UTF-8, on the disk and inside the archive: the worker is given the paths
// in the text form the pages hold (the archive's path, the folder to extract into), lists two
// entries that differ in one such byte apart, and extracts each under its own bytes.
TEST(ProgrammeTravailleur, NomsLatin1DonnesEnTexteListesEtExtraits)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    const fs::path dossier = d / "\xC9t\xE9";
    fs::create_directories(dossier);
    auto z = executer({"env", "-C", dossier.string(), "python3", "-c",
                       "import io, tarfile\n"
                       "with tarfile.open(b'a\\xe9.tar', 'w', format=tarfile.USTAR_FORMAT, encoding='latin-1') as t:\n"
                       "  for n, c in (('un.txt', b'un'), ('Fr\\xe8re.txt', b'grave'), ('Fr\\xe9re.txt', b'aigu')):\n"
                       "    i = tarfile.TarInfo(n); i.size = len(c); t.addfile(i, io.BytesIO(c))\n"});
    ASSERT_EQ(z.code, 0) << z.erreurs;
    const auto texte = [](const fs::path& p) { return zizuze::coquille::texte_de_nom(p.native()); };
    const fs::path archive = dossier / "a\xE9.tar", autre = dossier / "a\xE8.tar";
    fs::copy_file(archive, autre);

    auto r = travailleur(nlohmann::json{{"op", "lister"}, {"chemin", texte(archive)}}.dump() + "\n");
    auto l = lignes(r.sortie);
    ASSERT_FALSE(l.empty());
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["nom"], texte("a\xE9.tar"));
    std::set<std::string> noms;
    for (const auto& e : l.back()["fin"]["entrees"])
        noms.insert(zizuze::coquille::nom_de_texte(e["chemin"].get<std::string>()));
    EXPECT_EQ(noms, (std::set<std::string>{"un.txt", "Fr\xE8re.txt", "Fr\xE9re.txt"})) << l.back().dump();
    EXPECT_EQ(l.back()["fin"]["doublons"], false);

    // The input stays open while the extraction runs: its end would cancel it.
    const fs::path sortie = dossier / "sortie\xE8";
    const auto requete = nlohmann::json{{"op", "extraire"}, {"chemin", texte(autre)}, {"parent", texte(sortie)}}.dump();
    auto programme = dossier_build() / "bin" / "brenza-desktop";
    r = executer({"sh", "-c", "(printf '%s\\n' \"$1\"; sleep 10) | env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" "
                              "--zizuze-archives-travail",
                  programme.string(), requete});
    l = lignes(r.sortie);
    ASSERT_FALSE(l.empty()) << r.erreurs;
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    std::set<std::string> extraits;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sortie, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            extraits.insert(it->path().filename().native() + "=" + lire_fichier(it->path()));
    EXPECT_EQ(extraits, (std::set<std::string>{"un.txt=un", "Fr\xE8re.txt=grave", "Fr\xE9re.txt=aigu"}))
        << l.back().dump();
}
