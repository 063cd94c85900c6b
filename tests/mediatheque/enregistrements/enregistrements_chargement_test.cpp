// Loading and saving the two library files, the installation key, the state's lock.
#include "enregistrements_outils.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cle.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace zizuze::mediatheque {
namespace {

namespace fs = std::filesystem;

bool cle_url_43(const std::string& cle)
{
    return cle.size() == 43 && cle.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
                                   std::string::npos;
}

unsigned mode(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

struct Charge {
    EtatMediatheque etat;
    std::string journal;
};

Charge charger(const std::optional<fs::path>& dossier)
{
    Charge c;
    testing::internal::CaptureStderr();
    mediatheque_charger(dossier, c.etat);
    c.journal = testing::internal::GetCapturedStderr();
    return c;
}

std::vector<fs::path> mis_de_cote(const fs::path& dossier)
{
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(dossier))
        if (e.path().filename().string().starts_with("mediatheque.json.illisible-"))
            r.push_back(e.path());
    return r;
}

TEST(EnregistrementsChargement, PremierLancementDossierVide)
{
    test::DossierTemporaire racine;
    const fs::path dossier = racine / "donnees" / "zizuze";
    auto c = charger(dossier);
    EXPECT_EQ(c.journal, "");
    EXPECT_TRUE(c.etat.charge);
    ASSERT_TRUE(fs::exists(dossier / "mediatheque.json"));
    EXPECT_FALSE(fs::exists(dossier / "mediatheque-cache.json"));
    EXPECT_FALSE(fs::exists(dossier / "mediatheque.json.tmp"));
    EXPECT_EQ(mode(dossier / "mediatheque.json"), 0600u);
    EXPECT_EQ(mode(dossier), 0700u);
    EXPECT_TRUE(cle_url_43(c.etat.reglage.cle)) << c.etat.reglage.cle;
    auto relu = reglage_lire_json(test::lire_fichier(dossier / "mediatheque.json"));
    ASSERT_TRUE(relu.has_value());
    EXPECT_EQ(*relu, c.etat.reglage);
    Reglage defaut;
    defaut.cle = c.etat.reglage.cle;
    EXPECT_EQ(*relu, defaut);
    EXPECT_TRUE(cle_depuis_base64(c.etat.reglage.cle).has_value());
}

TEST(EnregistrementsChargement, ClesGardeesOuRemplacees)
{
    const std::string url = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
    const std::string standard = "+/8CAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    const std::string url_variante = "-_8CAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
    struct Cas {
        std::string cle;
        bool gardee;
    };
    const Cas cas[] = {
        {url, true},
        {standard, true},
        {url.substr(0, 42), false},           // 31 bytes
        {url + "AAAA", false},                // 35 bytes
        {url.substr(0, 20) + " " + url.substr(20), false},
        {url + "\n", false},
        {"", false},
    };
    for (const Cas& k : cas) {
        test::DossierTemporaire dossier;
        Reglage r;
        r.cle = k.cle;
        r.famille = {"Films"};
        ASSERT_TRUE(reglage_enregistrer(dossier.chemin(), r).has_value());
        const std::string avant = test::lire_fichier(dossier / "mediatheque.json");
        auto c = charger(dossier.chemin());
        EXPECT_EQ(c.journal, "") << k.cle;
        EXPECT_EQ(c.etat.reglage.famille, r.famille);
        if (k.gardee) {
            EXPECT_EQ(c.etat.reglage.cle, k.cle);
            EXPECT_EQ(test::lire_fichier(dossier / "mediatheque.json"), avant);
        } else {
            EXPECT_TRUE(cle_url_43(c.etat.reglage.cle)) << k.cle;
            auto relu = reglage_lire_json(test::lire_fichier(dossier / "mediatheque.json"));
            ASSERT_TRUE(relu.has_value());
            EXPECT_EQ(relu->cle, c.etat.reglage.cle);
            EXPECT_EQ(relu->famille, r.famille);
        }
    }
    EXPECT_EQ(cle_depuis_base64(standard), cle_depuis_base64(url_variante));
    EXPECT_EQ(cle_depuis_base64(url + "=" + "ignoré"), cle_depuis_base64(url));
    EXPECT_EQ(cle_en_texte(*cle_depuis_base64(standard)), url_variante);
}

TEST(EnregistrementsChargement, FichiersIllisibles)
{
    // A cache with a stray character after the object is discarded whole.
    {
        test::DossierTemporaire dossier;
        Reglage r;
        r.cle = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
        ASSERT_TRUE(reglage_enregistrer(dossier.chemin(), r).has_value());
        test::ecrire_fichier(dossier / "mediatheque-cache.json",
                             R"({"videos":{"v":{"taille":1,"modifie":2,"media":"m"}}}x)");
        auto c = charger(dossier.chemin());
        EXPECT_TRUE(c.journal.starts_with("médiathèque : mediatheque-cache.json illisible, tout sera relu : ")) << c.journal;
        EXPECT_EQ(std::count(c.journal.begin(), c.journal.end(), '\n'), 1);
        EXPECT_EQ(c.etat.cache, Cache{});
        EXPECT_EQ(c.etat.reglage, r);
    }
    // Settings that do not parse, or are not UTF-8: kept aside, never overwritten.
    const std::pair<std::string, std::string> illisibles[] = {
        {R"({"cle":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","famille":["Films"],"corrections":{"x":{}}})",
         "médiathèque : mediatheque.json illisible : "},
        {"{\"famille\":[\"\xff\"]}", "médiathèque : mediatheque.json : "},
    };
    for (const auto& [contenu, debut] : illisibles) {
        test::DossierTemporaire dossier;
        test::ecrire_fichier(dossier / "mediatheque.json", contenu);
        auto c = charger(dossier.chemin());
        EXPECT_TRUE(c.journal.starts_with(debut)) << c.journal;
        EXPECT_NE(c.journal.find("médiathèque : mediatheque.json mis de côté sous mediatheque.json.illisible-"),
                  std::string::npos)
            << c.journal;
        const auto cote = mis_de_cote(dossier.chemin());
        ASSERT_EQ(cote.size(), 1u);
        EXPECT_EQ(test::lire_fichier(cote[0]), contenu);
        // The run goes on with defaults and a fresh key, saved beside the kept file.
        EXPECT_TRUE(cle_url_43(c.etat.reglage.cle));
        EXPECT_TRUE(c.etat.reglage.famille.empty());
        auto nouveau = reglage_lire_json(test::lire_fichier(dossier / "mediatheque.json"));
        ASSERT_TRUE(nouveau.has_value());
        EXPECT_EQ(nouveau->cle, c.etat.reglage.cle);
        // A second run sets nothing else aside.
        auto d = charger(dossier.chemin());
        EXPECT_EQ(d.journal, "");
        EXPECT_EQ(d.etat.reglage.cle, c.etat.reglage.cle);
        EXPECT_EQ(mis_de_cote(dossier.chemin()).size(), 1u);
    }
    // "{}" gives the defaults and then a key.
    {
        test::DossierTemporaire dossier;
        test::ecrire_fichier(dossier / "mediatheque.json", "{}");
        auto c = charger(dossier.chemin());
        EXPECT_EQ(c.journal, "");
        EXPECT_TRUE(cle_url_43(c.etat.reglage.cle));
        EXPECT_TRUE(mis_de_cote(dossier.chemin()).empty());
    }
}

// A file that cannot be read may be fine (a passing system error, a size we refuse): it is
// neither set aside nor replaced in this run, and the cache, whose identifiers come from
// the settings' key, is not replaced either.
TEST(EnregistrementsChargement, FichiersNonLusGardes)
{
    const std::string cle = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
    const std::string cache_ok = R"({"videos":{"v":{"taille":1,"modifie":2,"media":"m"}}})";
    const auto geant = [](const fs::path& p) { fs::resize_file(p, std::uint64_t(600) << 20); };
    const std::string garde_reglage =
        "mediatheque.json n'a pas pu être lu : il est gardé tel quel jusqu'au prochain lancement";
    const std::string garde_cache =
        "mediatheque-cache.json n'a pas pu être lu : il est gardé tel quel jusqu'au prochain lancement";
    struct Cas {
        const char* nom;
        std::function<void(const fs::path&)> preparer; // the data folder
        std::string journal;
        std::optional<std::string> refus_reglage;
        std::string refus_cache;
    } cas[] = {
        {"réglages en dossier",
         [&](const fs::path& d) {
             fs::create_directory(d / "mediatheque.json");
             test::ecrire_fichier(d / "mediatheque-cache.json", cache_ok);
         },
         "médiathèque : mediatheque.json : Is a directory\n"
         "médiathèque : clé non enregistrée : " + garde_reglage + "\n",
         garde_reglage, garde_reglage},
        {"réglages géants",
         [&](const fs::path& d) {
             test::ecrire_fichier(d / "mediatheque.json", "");
             geant(d / "mediatheque.json");
             test::ecrire_fichier(d / "mediatheque-cache.json", cache_ok);
         },
         "médiathèque : mediatheque.json : taille refusée : 629145600 octets\n"
         "médiathèque : clé non enregistrée : " + garde_reglage + "\n",
         garde_reglage, garde_reglage},
        {"cache géant",
         [&](const fs::path& d) {
             Reglage r;
             r.cle = cle;
             ASSERT_TRUE(reglage_enregistrer(d, r).has_value());
             test::ecrire_fichier(d / "mediatheque-cache.json", "");
             geant(d / "mediatheque-cache.json");
         },
         "médiathèque : mediatheque-cache.json : taille refusée : 629145600 octets\n", std::nullopt, garde_cache},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        test::DossierTemporaire dossier;
        k.preparer(dossier.chemin());
        const auto avant = [&](const char* nom) {
            const fs::path p = dossier / nom;
            return fs::is_directory(p) ? std::string("dossier") : std::to_string(fs::file_size(p));
        };
        const std::string reglage_avant = avant("mediatheque.json"), cache_avant = avant("mediatheque-cache.json");

        auto c = charger(dossier.chemin());
        EXPECT_EQ(c.journal, k.journal);
        EXPECT_TRUE(cle_url_43(c.etat.reglage.cle));
        EXPECT_TRUE(mis_de_cote(dossier.chemin()).empty());

        auto r = reglage_enregistrer(dossier.chemin(), c.etat.reglage);
        EXPECT_EQ(r.has_value(), !k.refus_reglage);
        if (k.refus_reglage && !r) {
            EXPECT_EQ(r.error(), *k.refus_reglage);
        }
        testing::internal::CaptureStderr();
        cache_enregistrer(dossier.chemin(), c.etat);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "médiathèque : cache non enregistré : " + k.refus_cache + "\n");

        if (k.refus_reglage) {
            EXPECT_EQ(avant("mediatheque.json"), reglage_avant);
        }
        EXPECT_EQ(avant("mediatheque-cache.json"), cache_avant);
    }
}

TEST(EnregistrementsChargement, UneSeuleLectureParContexte)
{
    test::DossierTemporaire dossier;
    auto c = charger(dossier.chemin());
    const std::string cle = c.etat.reglage.cle;
    fs::remove(dossier / "mediatheque.json");
    test::ecrire_fichier(dossier / "mediatheque-cache.json", "n'importe quoi");
    testing::internal::CaptureStderr();
    mediatheque_charger(dossier.chemin(), c.etat);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(c.etat.reglage.cle, cle);
    EXPECT_FALSE(fs::exists(dossier / "mediatheque.json"));
}

TEST(EnregistrementsChargement, SansDossierRienNEstEcrit)
{
    auto a = charger(std::nullopt);
    auto b = charger(std::nullopt);
    EXPECT_EQ(a.journal, "");
    EXPECT_TRUE(cle_url_43(a.etat.reglage.cle));
    EXPECT_TRUE(cle_url_43(b.etat.reglage.cle));
    EXPECT_NE(a.etat.reglage.cle, b.etat.reglage.cle);
    EXPECT_TRUE(reglage_enregistrer(std::nullopt, a.etat.reglage).has_value());
    testing::internal::CaptureStderr();
    cache_enregistrer(std::nullopt, a.etat);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(mediatheque_dossier_images(std::nullopt).has_value());
    EXPECT_EQ(mediatheque_dossier_images(fs::path("/d")), fs::path("/d/mediatheque/images"));
}

TEST(EnregistrementsChargement, EnregistrementsEtEchecs)
{
    test::DossierTemporaire racine;
    const fs::path dossier = racine / "a" / "b";
    EtatMediatheque etat;
    etat.cache.videos["Films/x.mkv"] = Entree{1, 2, "m", std::nullopt, false, std::nullopt, std::nullopt, 3};
    etat.cache.enrichi.tmdb_erreur = "reseau";
    testing::internal::CaptureStderr();
    cache_enregistrer(dossier, etat);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mode(dossier / "mediatheque-cache.json"), 0600u);
    EXPECT_FALSE(fs::exists(dossier / "mediatheque-cache.json.tmp"));
    auto relu = charger(dossier);
    EXPECT_EQ(relu.etat.cache, etat.cache);

    // A data folder that cannot be made: the error text comes back (settings) or is logged (cache).
    test::ecrire_fichier(racine / "fichier", "x");
    auto r = reglage_enregistrer(racine / "fichier" / "zizuze", Reglage{});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    testing::internal::CaptureStderr();
    cache_enregistrer(racine / "fichier" / "zizuze", etat);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("médiathèque : cache non enregistré : "));
    auto k = charger(racine / "fichier" / "zizuze");
    EXPECT_TRUE(k.journal.starts_with("médiathèque : clé non enregistrée : ")) << k.journal;
    EXPECT_TRUE(cle_url_43(k.etat.reglage.cle));

    // A stale temporary file (even a symlink planted there) never redirects the write.
    test::ecrire_fichier(racine / "cible", "intact");
    fs::create_symlink(racine / "cible", dossier / "mediatheque.json.tmp");
    EXPECT_TRUE(reglage_enregistrer(dossier, Reglage{}).has_value());
    EXPECT_EQ(test::lire_fichier(racine / "cible"), "intact");
    fs::remove(dossier / "mediatheque.json.tmp");
    test::ecrire_fichier(dossier / "mediatheque.json.tmp", "vieux reste plus long que le nouveau contenu, bien plus long");
    fs::permissions(dossier / "mediatheque.json.tmp", fs::perms::all);
    EXPECT_TRUE(reglage_enregistrer(dossier, Reglage{}).has_value());
    EXPECT_EQ(mode(dossier / "mediatheque.json"), 0600u);
    EXPECT_TRUE(reglage_lire_json(test::lire_fichier(dossier / "mediatheque.json")).has_value());
}

TEST(EnregistrementsChargement, OutilsDuDossierDeDonnees)
{
    test::DossierTemporaire dossier;
    const fs::path outils = dossier / "outils" / "ffmpeg-lgpl-8.1";
    fs::create_directories(outils);
    // Tools that answer "-version"; the lookup gives them back their lost execute bits.
    test::ecrire_fichier(outils / "ffmpeg", "#!/bin/sh\nexit 0\n");
    test::ecrire_fichier(outils / "ffprobe", "#!/bin/sh\nexit 0\n");
    auto c = charger(dossier.chemin());
    ASSERT_TRUE(c.etat.outils.has_value());
    EXPECT_EQ(c.etat.outils->ffmpeg, outils / "ffmpeg");
    EXPECT_EQ(c.etat.outils->ffprobe, outils / "ffprobe");
}

TEST(EnregistrementsEtat, VerrouRepriseApresPanique)
{
    ContexteMediatheque contexte(std::nullopt);
    std::thread([&] {
        try {
            auto g = mediatheque_verrouiller(contexte);
            g->etape = "sonde";
            g->reglage.famille.push_back("moitié");
            throw std::runtime_error("panne au milieu");
        } catch (const std::runtime_error&) {
        }
    }).join();
    for (int fois = 0; fois < 2; ++fois) {
        testing::internal::CaptureStderr();
        {
            auto g = mediatheque_verrouiller(contexte);
            EXPECT_EQ(g->etape, "sonde");
            EXPECT_EQ(g->reglage.famille, std::vector<std::string>{"moitié"});
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "médiathèque : état récupéré après une panique\n");
    }
}

TEST(EnregistrementsEtat, PoigneeDuCatalogue)
{
    ContexteMediatheque contexte(std::nullopt);
    auto avant = catalogue_poignee(contexte);
    ASSERT_TRUE(avant);
    EXPECT_EQ(*avant, "");
    {
        auto g = mediatheque_verrouiller(contexte);
        g->instantane = std::make_shared<const std::string>("{\"generation\":1}");
        g->generation = 1;
    }
    EXPECT_EQ(*avant, "");
    EXPECT_EQ(*catalogue_poignee(contexte), "{\"generation\":1}");

    // Two threads that lock in turn see each other's changes whole.
    std::vector<std::thread> fils;
    for (int t = 0; t < 4; ++t)
        fils.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto g = mediatheque_verrouiller(contexte);
                g->identifies += 1;
                g->a_identifier = g->identifies * 2;
            }
        });
    for (auto& f : fils)
        f.join();
    auto g = mediatheque_verrouiller(contexte);
    EXPECT_EQ(g->identifies, 2000u);
    EXPECT_EQ(g->a_identifier, 4000u);
}

} // namespace
} // namespace zizuze::mediatheque
