// Takes and karaoke sheets, their listing and views, the removal of an item, short texts;
// the upload error texts, the share lookup and the guard of a conversion child.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include "musique/collections/dossier_partage.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/commandes/enfant_conversion.hpp"
#include "musique/commandes/erreurs_envoi.hpp"
#include "musique/commandes/gain.hpp"
#include "musique/commandes/gardes.hpp"
#include "plateforme/verrou.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;

TEST(MusiqueCollections, VueChant)
{
    auto v = vue_chant("0123456789abcdef", "%7B%22titre%22%3A%22Ok%22%7D", 77);
    EXPECT_EQ(v.dump(), R"({"artiste":"","cle":"0123456789abcdef","date":77,"dureeMs":0,"id":"","titre":"Ok"})");
    EXPECT_EQ(vue_chant("k", R"({"dureeMs":90000000,"id":"0123456789ABCDEF"})", 0)["dureeMs"], 86400000);
    EXPECT_EQ(vue_chant("k", R"({"dureeMs":90000000,"id":"0123456789ABCDEF"})", 0)["id"], "0123456789ABCDEF");
    EXPECT_EQ(vue_chant("k", R"({"dureeMs":-5,"id":"0123456789abcde"})", 0)["id"], "");
    EXPECT_EQ(vue_chant("k", R"({"dureeMs":12.5})", 0)["dureeMs"], 0);
    EXPECT_EQ(vue_chant("k", "%zz", 0)["titre"], "");
    EXPECT_EQ(vue_chant("k", R"({"titre":"a%4)", 0)["titre"], ""); // stays broken JSON
}

TEST(MusiqueCollections, FichesEtKaraoke)
{
    test::DossierTemporaire d;
    const std::string id = "0123456789abcdef";
    test::ecrire_fichier(d / (id + ".json"), R"({"id":"0123456789abcdef","date":5,"titre":"  Un\ttitre ","studio":"true"})");
    test::ecrire_fichier(d / "1111111111111111.json", R"({"id":"1111111111111111"})");
    test::ecrire_fichier(d / "2222222222222222.json", R"({"id":"2222222222222222","date":9})");
    test::ecrire_fichier(d / "0123456789ABCDEF.JSON", "{}");
    test::ecrire_fichier(d / "notes.json", "{}");
    test::ecrire_fichier(d / "3333333333333333.json", "[1,2]");
    test::ecrire_fichier(d / "4444444444444444.json", R"({"id":)");
    test::ecrire_fichier(d / "5555555555555555.json", "{\"a\":\"" + std::string(70000, 'x') + "\"}");
    testing::internal::CaptureStderr();
    auto fiches = lister_fiches(d.chemin());
    auto journal = testing::internal::GetCapturedStderr();
    ASSERT_EQ(fiches.size(), 3u);
    EXPECT_EQ(fiches[0]["date"], 9);
    EXPECT_EQ(fiches[1]["date"], 5);
    EXPECT_EQ(fiches[2]["id"], "1111111111111111");
    EXPECT_NE(journal.find("musique : fiche illisible ("), std::string::npos);
    EXPECT_EQ(journal.find("3333333333333333"), std::string::npos);

    const json& fiche = fiches[1];
    test::ecrire_fichier(d / (id + ".acc.webm"), "aaaa");
    EXPECT_FALSE(vue_karaoke(d.chemin(), fiche));
    test::ecrire_fichier(d / (id + ".wav"), "wwwwww");
    auto k = vue_karaoke(d.chemin(), fiche);
    ASSERT_TRUE(k);
    EXPECT_FALSE((*k)["compresse"]);
    EXPECT_FALSE((*k)["studio"]);
    EXPECT_FALSE((*k)["paroles"]);
    EXPECT_EQ((*k)["titre"], "Untitre");
    test::ecrire_fichier(d / (id + ".voix.webm"), "vv");
    test::ecrire_fichier(d / (id + ".lrc"), "l");
    fs::create_directories(d / (id + ".d"));
    test::ecrire_fichier(d / (id + "0.json"), "pas à lui");
    k = vue_karaoke(d.chemin(), fiche);
    EXPECT_TRUE((*k)["compresse"]);
    EXPECT_TRUE((*k)["paroles"]);
    std::uint64_t attendu = fs::file_size(d / (id + ".json")) + 4 + 6 + 2 + 1;
    EXPECT_EQ((*k)["taille"], attendu);
    EXPECT_EQ(taille_fichiers_id(d.chemin(), id), attendu);
    std::string texte = k->dump();
    EXPECT_TRUE(texte.starts_with(R"({"album":"","artiste":"","compresse":true,"date":5,)")) << texte;

    ASSERT_TRUE(supprimer_fichiers_id(d.chemin(), id));
    for (auto suffixe : {".json", ".acc.webm", ".voix.webm", ".wav", ".lrc"})
        EXPECT_FALSE(fs::exists(d / (id + suffixe))) << suffixe;
    EXPECT_TRUE(fs::exists(d / (id + "0.json")));
    EXPECT_TRUE(fs::exists(d / (id + ".d")));
    EXPECT_TRUE(supprimer_fichiers_id(d / "absent", id));
}

TEST(MusiqueCollections, TextesPropres)
{
    EXPECT_EQ(texte_etiquette_propre(std::string(400, 'a')).size(), 300u);
    EXPECT_EQ(texte_etiquette_propre("   \n "), "");
    EXPECT_EQ(texte_etiquette_propre("a\tb\xc2\x85" "c"), "abc");
    EXPECT_EQ(texte_etiquette_propre(std::string(300, 'e') + "\xc3\xa9"), std::string(300, 'e'));
    EXPECT_EQ(champ_texte_json(json{{"a", 1}}, "a"), std::nullopt);
    EXPECT_EQ(champ_texte_json(json::array(), "a"), std::nullopt);
    EXPECT_EQ(champ_texte_json(json{{"a", " x "}}, "a"), " x ");
    EXPECT_EQ(champ_texte_fiche(json{{"a", " x "}}, "a"), "x");
}

TEST(MusiqueCollections, GainsEtGardes)
{
    const std::string id = "0123456789abcdef";
    struct Cas {
        double gain;
        std::optional<float> attendu;
    } cas[] = {{0.125, 0.13f}, {-0.125, -0.13f}, {-3.14159, -3.14f}, {2, 2.0f}, {30, 30.0f}, {-30, -30.0f},
               {30.01, {}}, {std::numeric_limits<double>::infinity(), {}}, {std::nan(""), {}}};
    for (const auto& c : cas)
        EXPECT_EQ(gain_retenu(id, c.gain), c.attendu) << c.gain;
    EXPECT_EQ(gain_retenu("0123456789ABCDEF", 1), 1.0f);
    EXPECT_FALSE(gain_retenu("xyz", 1));
    EXPECT_TRUE(exiger_fenetre_musique("musique"));
    EXPECT_EQ(exiger_fenetre_musique("musique-mini").error(), "réservé à la fenêtre du lecteur de musique");
    EXPECT_TRUE(exiger_fenetres_musique("musique-mini"));
    EXPECT_EQ(exiger_fenetres_musique("main").error(), "réservé aux fenêtres du lecteur de musique");
}

TEST(MusiqueCollections, EnvoisPartagesEtConversion)
{
    auto sans = tranche_sans_debut(std::expected<int, std::error_code>(
        std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory))));
    ASSERT_FALSE(sans);
    EXPECT_TRUE(sans.error().starts_with("tranche sans début : ")) << sans.error();
    EXPECT_EQ(*tranche_sans_debut(std::expected<int, std::error_code>(3)), 3);
    EXPECT_FALSE(musique_erreur_texte(std::expected<int, std::error_code>(
                     std::unexpected(std::make_error_code(std::errc::permission_denied))))
                     .error()
                     .empty());

    plateforme::Verrou<int> verrou;
    EXPECT_TRUE(musique_ia_verrou_texte(verrou.verrouiller()));
    try {
        auto g = verrou.verrouiller();
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(musique_ia_verrou_texte(verrou.verrouiller()).error(), "poisoned lock: another task failed inside");

    struct Dossier {
        std::string id;
        int n;
    };
    std::vector<Dossier> dossiers{{"a", 1}, {"b", 2}, {"a", 3}};
    auto it = dossiers.begin();
    EXPECT_EQ(dossier_partage_par_id(it, dossiers.end(), "a")->n, 1);
    EXPECT_EQ(dossier_partage_par_id(it, dossiers.end(), "a")->n, 3);
    EXPECT_EQ(it, dossiers.end());
    it = dossiers.begin();
    EXPECT_EQ(dossier_partage_par_id(it, dossiers.end(), "z"), nullptr);
    EXPECT_EQ(it, dossiers.end());

    // A child that already ended is only reaped, silently; a running one is stopped.
    auto fini = lancer_enfant_conversion("true", {});
    ASSERT_TRUE(fini) << fini.error();
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(fini->pid), &info, WEXITED | WNOWAIT), 0);
    testing::internal::CaptureStderr();
    { GardeConversionMusique g(*fini); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(waitpid(fini->pid, nullptr, WNOHANG), -1); // already reaped

    auto long_ = lancer_enfant_conversion("sleep", {"30"});
    ASSERT_TRUE(long_);
    auto debut = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    { GardeConversionMusique g(*long_); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(5));
    EXPECT_EQ(waitpid(long_->pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(lancer_enfant_conversion("/nulle/part/ffmpeg", {}));
}
