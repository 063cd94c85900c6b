// Launches of a real program on the GTK backend under Xvfb: the main window shows the
// embedded root page (checked on a screenshot of the screen), and a second launch with a
// file hands its arguments and working folder (byte for byte, Latin-1 names included) to
// the first, then ends with status 0 without making a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"

extern char** environ;

namespace {

using namespace zizuze;
namespace fs = std::filesystem;

fs::path programme()
{
    return test::dossier_build() / "tests" / "cadre_gtk" / "appli_essai";
}

bool attendre_fichier(const fs::path& p, int secondes)
{
    for (int i = 0; i < secondes * 10; ++i) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(Lancement, PageVisibleEtSecondeInstanceRendLaMain)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    test::DossierTemporaire dossier("zizuze-essai-gtk");
    env.definir("ZIZUZE_ESSAI_DOSSIER", dossier.chemin().string());

    std::string prog = programme().string();
    char* argv1[] = {prog.data(), nullptr};
    pid_t premier = -1;
    ASSERT_EQ(posix_spawn(&premier, prog.c_str(), nullptr, nullptr, argv1, environ), 0);
    ASSERT_TRUE(attendre_fichier(dossier / "pret", 60)) << "la page locale ne s'est pas chargée";

    // The screenshot: the window is centred (800x600 on 1920x1080); the root page's
    // background #0d1117 fills it above its centred line of text. The first frame may take
    // a few seconds in a sanitizer build with software GL.
    if (test::outil_present("import") && test::outil_present("convert")) {
        const char* garde = std::getenv("ZIZUZE_ESSAI_CAPTURE");
        auto image = garde ? fs::path(garde) : dossier / "ecran.png";
        std::string pixel;
        for (int essai = 0; essai < 40 && pixel != "srgb(13,17,23)"; ++essai) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            auto prise = test::executer({"import", "-window", "root", image.string()});
            ASSERT_EQ(prise.code, 0) << prise.erreurs;
            pixel = test::executer({"convert", image.string(), "-format", "%[pixel:p{960,330}]", "info:"}).sortie;
        }
        EXPECT_EQ(pixel, "srgb(13,17,23)");
        auto dehors = test::executer({"convert", image.string(), "-format", "%[pixel:p{100,100}]", "info:"});
        EXPECT_NE(dehors.sortie, "srgb(13,17,23)");
    }

    // The second launch, from another folder, with two documents; the folder's name and
    // one file name are Latin-1 bytes, not UTF-8.
    test::DossierTemporaire temporaire("zizuze-essai-ailleurs");
    auto ailleurs = temporaire / "d\xE9p\xF4t";
    fs::create_directory(ailleurs);
    auto document = (ailleurs / "lettre à relire.pdf").string();
    auto latin1 = (ailleurs / "caf\xE9.pdf").string();
    auto second = test::executer({"env", "-C", ailleurs.string(), prog, document, latin1});
    EXPECT_EQ(second.code, 0) << second.erreurs;

    ASSERT_TRUE(attendre_fichier(dossier / "recu.json", 20));
    int statut = -1;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(premier, &statut, WNOHANG) == premier)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(WIFEXITED(statut)) << "la première instance ne s'est pas arrêtée";
    EXPECT_EQ(WEXITSTATUS(statut), 0);

    auto recu = nlohmann::json::parse(test::lire_fichier(dossier / "recu.json"));
    auto texte = [](const nlohmann::json& octets) {
        auto v = octets.get<std::vector<std::uint8_t>>();
        return std::string(v.begin(), v.end());
    };
    EXPECT_EQ(texte(recu["dossier"]), ailleurs.string());
    ASSERT_EQ(recu["arguments"].size(), 3u);
    EXPECT_EQ(texte(recu["arguments"][1]), document);
    EXPECT_EQ(texte(recu["arguments"][2]), latin1);
    // One window in all: the second launch made none.
    auto fenetres = test::lire_fichier(dossier / "fenetres.txt");
    EXPECT_EQ(std::count(fenetres.begin(), fenetres.end(), '\n'), 1);
}

} // namespace
