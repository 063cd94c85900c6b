// brenza-desktop itself (headless backend, real X server): the main page's script starts a
// capture, reads its packets with the session number the start answered, and the raw bytes
// those reads answer (base64 in the answers file) hold H.264 that ffprobe decodes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "video_des_paquets.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;
using essai_capture::video_des_paquets;

namespace {

constexpr int LECTURES_PAQUETS = 8;


} // namespace

TEST(CapturePaquetsProgramme, LesOctetsLusSontDuH264Decodable)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    std::string scenario = "dossier-choisi " + env.home().string() + "\n" +
                           "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
                           "appeler main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true,\"hauteurMax\":720}} -> c\n";
    for (int i = 0; i < LECTURES_PAQUETS; ++i)
        scenario += "appeler main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n";
    scenario += "appeler main capture_native_arreter {}\nquitter 0\n";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_EQ(appli.fin(120s), 0) << appli.journal();

    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 2u + LECTURES_PAQUETS + 1) << appli.journal();
    ASSERT_EQ(json::parse(l[1])["valeur"]["session"], 1) << l[1];
    std::string video;
    int paquets_video = 0;
    for (int i = 0; i < LECTURES_PAQUETS; ++i) {
        const auto r = json::parse(l[2 + i]);
        ASSERT_TRUE(r.contains("octets")) << l[2 + i].substr(0, 300);
        auto octets = coquille::base64_decoder(r["octets"].get<std::string>());
        ASSERT_TRUE(octets) << l[2 + i].substr(0, 300);
        ASSERT_TRUE(video_des_paquets(*octets, video, paquets_video)) << i;
    }
    ASSERT_GE(paquets_video, 1);

    test::ecrire_fichier(env.temporaire() / "flux.h264", video);
    auto p = test::executer({"ffprobe", "-v", "error", "-f", "h264", "-show_frames", "-show_entries",
                             "frame=key_frame,width,height", "-of", "json", (env.temporaire() / "flux.h264").string()});
    ASSERT_EQ(p.code, 0) << p.erreurs;
    auto images = json::parse(p.sortie)["frames"];
    ASSERT_GE(images.size(), 1u) << p.sortie;
    EXPECT_EQ(images[0]["key_frame"], 1);
    EXPECT_EQ(images[0]["width"], 1280);
    EXPECT_EQ(images[0]["height"], 720);
}
