// Walks, one-level listings and capped reads on real folders of a temporary home.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>

#include "dossiers_pc/lecture.hpp"
#include "dossiers_pc/parcours.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::dossiers_pc;
namespace fs = std::filesystem;

namespace {

void ecrire(const fs::path& p, std::string_view contenu = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::vector<std::string> rels(const ResultatParcours& r)
{
    std::vector<std::string> v;
    for (const auto& e : r.entrees)
        v.push_back(e.rel);
    return v;
}

bool contient(const std::vector<std::string>& v, const std::string& s)
{
    return std::ranges::find(v, s) != v.end();
}

struct Dossier : ::testing::Test {
    test::EnvironnementIsole env;
    fs::path racine = env.home() / "Partage";
    std::vector<fs::path> interdits;
};

TEST_F(Dossier, LaMarcheSArreteAuxBornesDeTailleEtDeProfondeur)
{
    for (int i = 0; i < 5001; ++i)
        ecrire(racine / "plein" / ("f" + std::to_string(i)));
    auto r = parcourir_dossier_pc(racine / "plein", true, interdits);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->entrees.size(), 5000u);
    EXPECT_TRUE(r->tronque);
    fs::remove(racine / "plein" / "f0");
    r = parcourir_dossier_pc(racine / "plein", true, interdits);
    EXPECT_EQ(r->entrees.size(), 5000u);
    EXPECT_FALSE(r->tronque);

    // Files of the folder 11 levels down are found, those 12 levels down are not.
    fs::path p = racine / "profond";
    std::string rel;
    for (int n = 1; n <= 12; ++n) {
        p /= "n" + std::to_string(n);
        rel += (rel.empty() ? "" : "/") + std::string("n") + std::to_string(n);
        ecrire(p / ("a" + std::to_string(n)));
    }
    r = parcourir_dossier_pc(racine / "profond", true, interdits);
    ASSERT_TRUE(r);
    const auto trouves = rels(*r);
    EXPECT_EQ(trouves.size(), 11u);
    EXPECT_TRUE(contient(trouves, "n1/n2/n3/n4/n5/n6/n7/n8/n9/n10/n11/a11"));
    EXPECT_FALSE(r->tronque);
}

TEST_F(Dossier, LaMarcheNeSuitNiLiensNiNomsCachesNiDossiersInterdits)
{
    ecrire(racine / "haut.txt", "12345");
    ecrire(racine / "sous/bas.txt");
    ecrire(racine / "prive/secret.txt");
    ecrire(env.home() / "ailleurs/dehors.txt");
    for (const char* cache : {".DS_Store", "~$rapport.docx", "Thumbs.db", "raccourci.webloc", ".cache/x.txt"})
        ecrire(racine / cache);
    fs::create_symlink(env.home() / "ailleurs", racine / "lien-dossier");
    fs::create_symlink(env.home() / "ailleurs/dehors.txt", racine / "lien.txt");
    interdits.push_back(fs::canonical(racine / "prive"));

    auto r = parcourir_dossier_pc(racine, true, interdits);
    ASSERT_TRUE(r) << r.error();
    auto v = rels(*r);
    std::ranges::sort(v);
    EXPECT_EQ(v, (std::vector<std::string>{"haut.txt", "sous/bas.txt"}));
    const auto haut = std::ranges::find(r->entrees, std::string("haut.txt"), &EntreeDossierPc::rel);
    EXPECT_EQ(haut->taille, 5u);
    EXPECT_GT(haut->modifie, 1600000000000u);
    EXPECT_FALSE(haut->dossier);

    r = parcourir_dossier_pc(racine, false, interdits);
    EXPECT_EQ(rels(*r), std::vector<std::string>{"haut.txt"});

    EXPECT_EQ(parcourir_dossier_pc(racine / "lien-dossier", true, interdits).error(), "interdit");
    EXPECT_EQ(parcourir_dossier_pc(racine / "absent", true, interdits).error(), "introuvable");
}

TEST_F(Dossier, UnNiveauPlafonneEtTrie)
{
    for (int i = 0; i < 3001; ++i)
        ecrire(racine / "plein" / ("f" + std::to_string(i)));
    auto r = lister_dossier_pc(racine, "plein", true, interdits);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->entrees.size(), 3000u);
    EXPECT_TRUE(r->tronque);
    fs::remove(racine / "plein" / "f0");
    r = lister_dossier_pc(racine, "plein", true, interdits);
    EXPECT_EQ(r->entrees.size(), 3000u);
    EXPECT_FALSE(r->tronque);

    ecrire(racine / "tri/alpha");
    ecrire(racine / "tri/Beta");
    ecrire(racine / "tri/Zeta/dedans");
    ecrire(racine / "tri/.cache");
    r = lister_dossier_pc(racine, "//tri/", true, interdits);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->entrees.size(), 3u);
    EXPECT_EQ(r->entrees[0].rel, "tri/Zeta");
    EXPECT_TRUE(r->entrees[0].dossier);
    EXPECT_EQ(r->entrees[0].taille, 0u);
    EXPECT_EQ(r->entrees[1].rel, "tri/alpha");
    EXPECT_EQ(r->entrees[2].rel, "tri/Beta");

    struct Cas {
        std::string rel;
        bool sous_dossiers;
        std::string erreur;
    };
    const Cas refus[] = {{"tri", false, "interdit"},   {"../Partage", true, "interdit"}, {"tri/../tri", true, "interdit"},
                         {"absent", true, "introuvable"}, {"tri/.cache", true, "interdit"}};
    for (const auto& c : refus)
        EXPECT_EQ(lister_dossier_pc(racine, c.rel, c.sous_dossiers, interdits).error(), c.erreur) << c.rel;

    // Subfolders off: the files of the top only.
    r = lister_dossier_pc(racine / "tri", "", false, interdits);
    EXPECT_EQ(rels(*r), (std::vector<std::string>{"alpha", "Beta"}));
}

TEST_F(Dossier, LectureAuPlafondPres)
{
    ecrire(racine / "dix", "0123456789");
    struct Cas {
        std::uint64_t plafond;
        bool lu;
    };
    for (const auto& c : {Cas{10, true}, Cas{9, false}, Cas{100, true}}) {
        dossiers_gardes::Fd fd(::open((racine / "dix").c_str(), O_RDONLY | O_CLOEXEC));
        auto r = lire_fichier_plafonne(std::move(fd), c.plafond);
        EXPECT_EQ(r.has_value(), c.lu) << c.plafond;
        if (r)
            EXPECT_EQ(std::string(r->begin(), r->end()), "0123456789");
        else
            EXPECT_EQ(r.error(), "taille");
    }
}

} // namespace
