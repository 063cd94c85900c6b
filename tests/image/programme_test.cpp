// brenza-desktop itself under Xvfb, started with a picture, a video and an office document
// as arguments while BRENZA_URL names a local site: each file opens in the window of its
// kind, on the site's page of that kind with the window's own id, and nothing is reported
// as not opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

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
    bool vue(const std::string& page, const std::regex& requete)
    {
        std::lock_guard g(m);
        return std::any_of(vues.begin(), vues.end(), [&](const auto& v) {
            return v.first == page && std::regex_match(v.second, requete);
        });
    }
};

std::string page_qui_se_signale(const std::string& nom)
{
    return "<!doctype html><html><head><title>" + nom + "</title></head><body><script>fetch('/vu" + nom +
           "',{method:'POST',body:location.search});</script></body></html>";
}

} // namespace

TEST(ProgrammeFenetres, ImageVideoEtOfficeOuvertsAuLancement)
{
    if (!test::outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Receptions recu;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/image", page_qui_se_signale("image")},
                          {"/video", page_qui_se_signale("video")},
                          {"/office", page_qui_se_signale("office")}},
                         [&](const std::string& chemin, const std::string& corps) { recu.ajouter(chemin, corps); });
    env.definir("BRENZA_URL", site.origine());

    fs::path dossier = env.home() / "Fichiers";
    fs::create_directories(dossier);
    auto png = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                               "-frames:v", "1", (dossier / "photo.png").string()});
    ASSERT_EQ(png.code, 0) << png.erreurs;
    auto mp4 = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=64x48:duration=1", "-pix_fmt", "yuv420p",
                               (dossier / "clip.mp4").string()});
    ASSERT_EQ(mp4.code, 0) << mp4.erreurs;
    test::ecrire_fichier(dossier / "rapport.docx",
                         std::string("PK\x03\x04\x14\0\0\0", 8) + "[Content_Types].xml<Types/>");

    // Relative arguments are joined to the working folder.
    test::Lancement appli({test::programme_brenza().string(), "photo.png", "clip.mp4", "rapport.docx"},
                          env.temporaire() / "programme.log", dossier);
    ASSERT_TRUE(appli.lance());

    const std::regex id("\\?f=[0-9a-f]{24}");
    bool ouvertes = test::attendre(
        [&] { return recu.vue("/vuimage", id) && recu.vue("/vuvideo", id) && recu.vue("/vuoffice", id); }, 90s);
    std::vector<test::FenetreX> visibles;
    test::attendre(
        [&] {
            visibles = test::fenetres_visibles();
            int n = 0;
            for (const auto& f : visibles)
                n += f.nom == "photo.png — ZIZUZE" || f.nom == "clip.mp4 — ZIZUZE" ||
                     f.nom == "rapport.docx — ZIZUZE";
            return n == 3;
        },
        20s);
    auto journal = appli.journal();
    appli.arreter();

    EXPECT_TRUE(ouvertes) << journal;
    for (const char* titre : {"photo.png — ZIZUZE", "clip.mp4 — ZIZUZE", "rapport.docx — ZIZUZE"})
        EXPECT_TRUE(std::any_of(visibles.begin(), visibles.end(), [&](const auto& f) { return f.nom == titre; }))
            << titre << "\n" << test::noms_fenetres(visibles);
    for (const char* mot : {"image ignorée", "vidéo ignorée", "document ignoré"})
        EXPECT_EQ(journal.find(mot), std::string::npos) << journal;
}
