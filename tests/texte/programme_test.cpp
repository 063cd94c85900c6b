// brenza-desktop itself under Xvfb, started with a PDF, a text and a picture as arguments
// while BRENZA_URL names a local site: one window of each kind, each on its site page with
// its own id, and nothing reported as not opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>

#include "../cadre_gtk/site_local.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Receptions {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> vues; // page, its query
    void ajouter(const std::string& chemin, const std::string& corps)
    {
        std::lock_guard g(m);
        vues.emplace_back(chemin, corps);
    }
    std::size_t vues_de(const std::string& page, const std::regex& requete)
    {
        std::lock_guard g(m);
        return static_cast<std::size_t>(std::count_if(vues.begin(), vues.end(), [&](const auto& v) {
            return v.first == page && std::regex_match(v.second, requete);
        }));
    }
};

std::string page_qui_se_signale(const std::string& nom)
{
    return "<!doctype html><html><head><title>" + nom + "</title></head><body><script>fetch('/vu" + nom +
           "',{method:'POST',body:location.search});</script></body></html>";
}

} // namespace

TEST(ProgrammeTexte, PdfTexteEtImageOuvertsAuLancement)
{
    if (!test::outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Receptions recu;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/pdf", page_qui_se_signale("pdf")},
                          {"/texte", page_qui_se_signale("texte")},
                          {"/image", page_qui_se_signale("image")}},
                         [&](const std::string& chemin, const std::string& corps) { recu.ajouter(chemin, corps); });
    env.definir("BRENZA_URL", site.origine());

    fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    test::ecrire_fichier(dossier / "contrat.pdf", "%PDF-1.4\n%%EOF\n");
    test::ecrire_fichier(dossier / "notes.txt", "abc\n");
    auto png = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                               "-frames:v", "1", (dossier / "photo.png").string()});
    ASSERT_EQ(png.code, 0) << png.erreurs;

    // The text twice, by another path: still one window.
    test::Lancement appli({test::programme_brenza().string(), "contrat.pdf", "notes.txt", "photo.png",
                           (dossier / "." / "notes.txt").string()},
                          env.temporaire() / "programme.log", dossier);
    ASSERT_TRUE(appli.lance());

    const std::regex id("\\?f=[0-9a-f]{24}");
    const char* titres[] = {"contrat.pdf — ZIZUZE", "notes.txt — ZIZUZE", "photo.png — ZIZUZE"};
    bool ouvertes = test::attendre(
        [&] { return recu.vues_de("/vupdf", id) && recu.vues_de("/vutexte", id) && recu.vues_de("/vuimage", id); },
        90s);
    std::vector<test::FenetreX> visibles;
    test::attendre(
        [&] {
            visibles = test::fenetres_visibles();
            return std::all_of(std::begin(titres), std::end(titres), [&](const char* t) {
                return std::any_of(visibles.begin(), visibles.end(), [&](const auto& f) { return f.nom == t; });
            });
        },
        20s);
    // A look at the screen when asked (never stored with the sources).
    if (const char* capture = std::getenv("ZIZUZE_CAPTURE_ECRAN"); capture && test::outil_present("import"))
        (void)test::executer({"import", "-window", "root", capture});
    auto journal = appli.journal();
    appli.arreter();

    EXPECT_TRUE(ouvertes) << journal;
    for (const char* titre : titres)
        EXPECT_EQ(std::count_if(visibles.begin(), visibles.end(), [&](const auto& f) { return f.nom == titre; }), 1)
            << titre << "\n" << test::noms_fenetres(visibles);
    EXPECT_EQ(recu.vues_de("/vutexte", id), 1u);
    for (const char* mot : {"PDF ignoré", "texte ignoré", "image ignorée", "fichier non ouvert"})
        EXPECT_EQ(journal.find(mot), std::string::npos) << journal;
}

// A text over the size limit given with a picture that opens: the report names the size as
// the cause, not damage, although something else opened.
TEST(ProgrammeTexte, TexteTropGrosSignaleParSaTailleAvecUneImageOuverte)
{
    if (!test::outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Receptions recu;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/texte", page_qui_se_signale("texte")},
                          {"/image", page_qui_se_signale("image")}},
                         [&](const std::string& chemin, const std::string& corps) { recu.ajouter(chemin, corps); });
    env.definir("BRENZA_URL", site.origine());

    fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    test::ecrire_fichier(dossier / "gros.txt", "abc\n");
    fs::resize_file(dossier / "gros.txt", 209642000); // sparse: nothing is read past the size
    auto png = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                               "-frames:v", "1", (dossier / "photo.png").string()});
    ASSERT_EQ(png.code, 0) << png.erreurs;

    test::Lancement appli({test::programme_brenza().string(), "gros.txt", "photo.png"},
                          env.temporaire() / "programme.log", dossier);
    ASSERT_TRUE(appli.lance());
    const std::string ligne = "fichier non ouvert (gros.txt) : fichier trop volumineux\n";
    const bool signale = test::attendre([&] { return appli.journal().find(ligne) != std::string::npos; }, 90s);
    const bool image = test::attendre([&] { return recu.vues_de("/vuimage", std::regex(".*")) > 0; }, 60s);
    auto journal = appli.journal();
    appli.arreter();

    EXPECT_TRUE(signale) << journal;
    EXPECT_TRUE(image) << journal;
    EXPECT_NE(journal.find("taille refusée : 209642000 octets"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("fichier non ouvert (gros.txt) : contenu abîmé"), std::string::npos) << journal;
    EXPECT_EQ(recu.vues_de("/vutexte", std::regex(".*")), 0u);
}
