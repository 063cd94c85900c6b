// Numbered volume files written and read as one stream.
#include "commun.hpp"

#include "archives_coeur/lecture.hpp"
#include "archives_coeur/base/volumes.hpp"

using namespace zizuze::archives;
using namespace zizuze::archives::test;

TEST(EcrivainVolumes, PartiesPositionsEtNoms) {
    DossierTemporaire d;
    const std::string base = (d / "x.zip").string();
    EcrivainVolumes e(base, 100);
    std::vector<std::uint8_t> octets(250);
    for (std::size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(e.ecrire_tout(octets));
    EXPECT_EQ(e.nombre_parties(), 3u);
    EXPECT_EQ(e.longueur(), 250u);
    ASSERT_TRUE(e.positionner(Origine::Debut, 150));
    std::vector<std::uint8_t> dix(10, 0xEE);
    ASSERT_TRUE(e.ecrire_tout(dix));
    EXPECT_EQ(e.longueur(), 250u);
    EXPECT_EQ(*e.positionner(Origine::Fin, -10), 240u);
    ASSERT_TRUE(e.positionner(Origine::Debut, 99));
    EXPECT_EQ(*e.ecrire(std::span<const std::uint8_t>(dix.data(), 5)), 1u);
    ASSERT_TRUE(e.positionner(Origine::Debut, 0));
    auto negatif = e.positionner(Origine::Courant, -1);
    ASSERT_FALSE(negatif);
    EXPECT_EQ(negatif.error().texte(), "position négative");
    EXPECT_EQ(e.position(), 0u);
    e.fermer();
    EXPECT_EQ(fs::file_size(base + ".001"), 100u);
    EXPECT_EQ(fs::file_size(base + ".002"), 100u);
    EXPECT_EQ(fs::file_size(base + ".003"), 50u);
    std::string deux = lire_fichier(base + ".002");
    EXPECT_EQ(static_cast<std::uint8_t>(deux[49]), 149);
    EXPECT_EQ(static_cast<std::uint8_t>(deux[50]), 0xEE);
    EXPECT_EQ(static_cast<std::uint8_t>(deux[60]), 160);

    EXPECT_EQ(nom_volume("a", 0), "a.001");
    EXPECT_EQ(nom_volume("a", 9), "a.010");
    EXPECT_EQ(nom_volume("a", 999), "a.1000");
    // Lazily opened: a small archive has one part.
    EcrivainVolumes petit((d / "p").string(), 1 << 20);
    ASSERT_TRUE(petit.ecrire_tout(dix));
    EXPECT_EQ(petit.nombre_parties(), 1u);
}

TEST(EcrivainVolumes, LePartageReprisNeSertPlus) {
    DossierTemporaire d;
    EcrivainPartage partage(std::make_unique<EcrivainVolumes>((d / "x").string(), 10));
    std::vector<std::uint8_t> octets(3, 1);
    ASSERT_TRUE(partage.ecrire_tout(octets));
    auto repris = partage.reprendre();
    ASSERT_TRUE(repris);
    EXPECT_DEATH((void)partage.ecrire(octets), "écrivain");
}

TEST(LecteurVolumes, VolumesVidesEtBornes) {
    DossierTemporaire d;
    ecrire_fichier(d / "v1", "");
    ecrire_fichier(d / "v2", "0123456789");
    ecrire_fichier(d / "v3", "");
    ecrire_fichier(d / "v4", "abcde");
    std::vector<std::unique_ptr<FichierLecture>> f;
    for (const char* n : {"v1", "v2", "v3", "v4"}) f.push_back(std::move(*FichierLecture::ouvrir(d / n)));
    LecteurVolumes l(std::move(f), {0, 0, 10, 10}, 15);
    std::uint8_t t[20];
    ASSERT_TRUE(l.positionner(Origine::Debut, 10));
    auto n = l.lire(t);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t), *n), "abcde");
    ASSERT_TRUE(l.positionner(Origine::Debut, 5));
    EXPECT_EQ(*l.lire(t), 5u);
    ASSERT_TRUE(l.positionner(Origine::Debut, 15));
    EXPECT_EQ(*l.lire(t), 0u);
    ASSERT_TRUE(l.positionner(Origine::Debut, 40));
    EXPECT_EQ(*l.lire(t), 0u);

    auto joint = ouvrir_volumes({d / "v1", d / "v2", d / "v3", d / "v4"});
    ASSERT_TRUE(joint);
    std::uint8_t tout[32];
    auto k = (*joint)->lire_plein(tout);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tout), *k), "0123456789abcde");
    EXPECT_EQ(ouvrir_volumes({d / "v1", d / "absent"}).error().code(), "es");
}

TEST(VolumesNumerotes, Analyse) {
    auto v = analyser_volume_numerote("/x/film.zip.001");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->racine, "film.zip");
    EXPECT_EQ(v->numero, 1u);
    EXPECT_EQ(v->largeur, 3u);
    EXPECT_FALSE(analyser_volume_numerote("notes.12"));
    EXPECT_FALSE(analyser_volume_numerote(".001"));
    EXPECT_FALSE(analyser_volume_numerote("a.99999999999"));
    EXPECT_EQ(nom_volume_numerote("x", 1000, 3), "x.1000");
    EXPECT_EQ(nom_volume_numerote("rapport", 2, 4), "rapport.0002");
}

TEST(VolumesNumerotes, TrousPontsEtFinDuJeu) {
    DossierTemporaire d;
    ecrire_fichier(d / "f", std::string(3000, 'f'));
    lancer(d.chemin(), {"tar", "-cf", "t.tar", "f"});
    // 10240 bytes cut in pieces of 4096: a.001, a.002, a.003.
    lancer(d.chemin(), {"split", "-b", "4096", "-d", "-a", "3", "--numeric-suffixes=1", "t.tar", "a."});
    const std::string p3 = lire_fichier(d / "a.003");
    auto ouvrir = [&](const char* nom) { return zizuze::archives::ouvrir_archive(d / nom); };

    fs::rename(d / "a.001", d / "garde");
    EXPECT_EQ(ouvrir("a.002").error().texte(), "volume-manquant : a.001");
    fs::rename(d / "garde", d / "a.001");

    fs::rename(d / "a.003", d / "a.004");
    EXPECT_EQ(ouvrir("a.001").error().texte(), "volume-manquant : a.003");
    fs::rename(d / "a.004", d / "a.005");
    EXPECT_EQ(ouvrir("a.002").error().texte(), "volume-manquant : a.003");
    // A gap of three ends the set: a.006 is never looked at; the tar is whole in two pieces.
    fs::rename(d / "a.005", d / "a.006");
    auto l = ouvrir("a.001");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(l->volumes.size(), 2u);
    EXPECT_EQ(l->volume_suivant, "a.003");
    // An isolated file whose name ends in digits is read alone.
    ecrire_fichier(d / "rapport.2023", "texte");
    EXPECT_TRUE(ouvrir("rapport.2023").error().est<FormatInconnu>());
}
