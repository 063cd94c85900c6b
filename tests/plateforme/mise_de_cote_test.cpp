// Files that cannot be read back: set aside under a dated name, never over another file, told
// once to the notice; a whole file is read as it is.
#include "plateforme/mise_de_cote.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
namespace pf = zizuze::plateforme;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;

namespace {

std::vector<std::string> noms_du_dossier(const fs::path& d)
{
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(d))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

TEST(MiseDeCote, NomDateJamaisParDessusUnAutreEtAvisUneFois)
{
    DossierTemporaire d("cote");
    std::vector<pf::FichierMisDeCote> vus;
    // Set aside before a notice exists: handed over when it comes.
    ecrire_fichier(d / "notes.json", "{\"ouvertes\":[{\"id\":");
    auto premier = pf::mettre_de_cote(d / "notes.json", "notes", "pas du JSON");
    ASSERT_TRUE(premier) << premier.error();
    pf::installer_avis_mise_de_cote([&](const pf::FichierMisDeCote& m) { vus.push_back(m); });
    ASSERT_EQ(vus.size(), 1u);
    EXPECT_EQ(vus[0].fichier, d / "notes.json");
    EXPECT_EQ(vus[0].cote, *premier);
    EXPECT_EQ(vus[0].cause, "pas du JSON");
    EXPECT_TRUE(std::regex_match(premier->filename().string(),
                                 std::regex(R"(notes\.json\.illisible-\d{8}T\d{6}Z)")))
        << *premier;
    EXPECT_EQ(zizuze::test::lire_fichier(*premier), "{\"ouvertes\":[{\"id\":");

    // The same file damaged again within the second: a name of its own, the first one kept.
    ecrire_fichier(d / "notes.json", "[");
    testing::internal::CaptureStderr();
    auto second = pf::mettre_de_cote(d / "notes.json", "notes", "pas un objet JSON");
    const std::string journal = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(*second, *premier);
    EXPECT_EQ(zizuze::test::lire_fichier(*premier), "{\"ouvertes\":[{\"id\":");
    EXPECT_EQ(zizuze::test::lire_fichier(*second), "[");
    EXPECT_EQ(journal, "notes : notes.json mis de côté sous " + second->filename().string() + " (pas un objet JSON)\n");
    EXPECT_EQ(vus.size(), 2u);
    EXPECT_FALSE(fs::exists(d / "notes.json"));

    // Nothing to move: the failure is said, nobody is told.
    testing::internal::CaptureStderr();
    auto rien = pf::mettre_de_cote(d / "absent.json", "notes", "pas du JSON");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.json non mis de côté"), std::string::npos);
    EXPECT_FALSE(rien);
    EXPECT_EQ(vus.size(), 2u);
    pf::installer_avis_mise_de_cote({});
}

TEST(MiseDeCote, LectureDUnLecteur)
{
    DossierTemporaire d("lecteur");
    const auto objet = [](std::string_view t) {
        nlohmann::json j;
        return pf::objet_json_abime(t, j);
    };
    const struct {
        const char* contenu;
        bool lu;
    } cas[] = {{"{\"a\":1}", true}, {"{\"a\":", false}, {"[1,2]", false}, {"", false}, {"nul", false}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.contenu);
        fs::remove_all(d.chemin());
        fs::create_directories(d.chemin());
        ecrire_fichier(d / "r.json", c.contenu);
        testing::internal::CaptureStderr();
        auto texte = pf::lire_ou_mettre_de_cote(d / "r.json", "essai", objet);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(texte.has_value(), c.lu);
        const auto n = noms_du_dossier(d.chemin());
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0] == "r.json", c.lu) << n[0];
        EXPECT_EQ(zizuze::test::lire_fichier(d / n[0]), c.contenu);
    }
    // A missing file is none, and nothing is made.
    fs::remove_all(d.chemin());
    fs::create_directories(d.chemin());
    EXPECT_EQ(pf::lire_ou_mettre_de_cote(d / "r.json", "essai", objet), std::nullopt);
    EXPECT_TRUE(noms_du_dossier(d.chemin()).empty());
}
