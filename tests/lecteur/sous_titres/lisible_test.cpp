// The first readable subtitle of a list of candidates, and subtitle keys checked against an id.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lecteur/sous_titres/lisible.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur::sous_titres;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MAXIMUM = 1 << 20;

TEST(SousTitresLisibles, LePremierLisibleDansLOrdreDonne)
{
    test::DossierTemporaire d;
    const fs::path binaire = d.chemin() / "a.srt", latin = d.chemin() / "b.srt", bom = d.chemin() / "c.srt";
    const fs::path absent = d.chemin() / "absent.srt", gros = d.chemin() / "gros.srt";
    test::ecrire_fichier(binaire, std::string("1\n\0\n", 4));
    test::ecrire_fichier(latin, "1\n00:00:01,000 --> 00:00:02,000\n\xE9t\xE9\n");
    test::ecrire_fichier(bom, "\xEF\xBB\xBF" "1\nd\xC3\xA9j\xC3\xA0\n");
    test::ecrire_fichier(gros, std::string(MAXIMUM + 1, 'x'));

    EXPECT_FALSE(sous_titres_lire_srt({}, MAXIMUM));
    EXPECT_FALSE(sous_titres_lire_srt({absent, binaire, gros, d.chemin()}, MAXIMUM));

    auto r = sous_titres_lire_srt({absent, binaire, latin, bom}, MAXIMUM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nom, "b.srt");
    EXPECT_EQ(r->texte, "1\n00:00:01,000 --> 00:00:02,000\nété\n");

    r = sous_titres_lire_srt({bom, latin}, MAXIMUM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->texte, "1\ndéjà\n");
}

TEST(SousTitresLisibles, UnFichierIllisibleEstPasse)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lit tout";
    test::DossierTemporaire d;
    const fs::path ferme = d.chemin() / "ferme.srt", ouvert = d.chemin() / "ouvert.srt";
    test::ecrire_fichier(ferme, "1\nferme\n");
    test::ecrire_fichier(ouvert, "1\nouvert\n");
    ::chmod(ferme.c_str(), 0);
    auto r = sous_titres_lire_srt({ferme, ouvert}, MAXIMUM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nom, "ouvert.srt");
}

TEST(SousTitresLisibles, CleDUnIdentifiant)
{
    struct Cas {
        std::optional<int> valeur;
        const char* cle;
        const char* prefixe;
        bool gardee;
    };
    const Cas cas[] = {
        {7, "12.s3", "12", true},  {7, "12.", "12", true},    {7, "12", "12", false},
        {7, "123.s1", "12", false}, {7, "1.s1", "12", false}, {std::nullopt, "12.s3", "12", false},
        {7, "a.b.s1", "a.b", true},
    };
    for (const auto& c : cas) {
        auto r = prefixe_formate(c.valeur, c.cle, c.prefixe);
        EXPECT_EQ(r.has_value(), c.gardee) << c.cle << " / " << c.prefixe;
        if (r)
            EXPECT_EQ(*r, 7);
    }
}

} // namespace
