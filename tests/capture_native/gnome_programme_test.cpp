// brenza-desktop on a GNOME desktop of its own (mutter headless with a virtual monitor,
// PipeWire, xdg-desktop-portal with the GNOME back end; tests/support/wayland/session_gnome.sh),
// its windows through the X server of the test as XWayland would. The portal's own dialogs are
// answered through the accessibility tree, as their user would click them. The page shares the
// screen of its remote control, the pointer moved where it asks: it gets the pictures, and the
// pointer either as packets beside them (its tip where the page put it) or drawn in them, as
// its start's answer says.
#include <algorithm>
#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/gnome.hpp"
#include "support/lancement.hpp"
#include "video_des_paquets.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace essai_gnome {

constexpr int LARGEUR_GNOME = 1280, HAUTEUR_GNOME = 720;
constexpr int LECTURES_GNOME = 4; // after each of the pointer's three moves

// The packets of a read: type and payload.
std::vector<std::pair<int, std::vector<std::uint8_t>>> paquets(const std::vector<std::uint8_t>& o)
{
    std::vector<std::pair<int, std::vector<std::uint8_t>>> r;
    std::size_t i = 0;
    while (o.size() - i >= 5) {
        const std::uint32_t n = o[i + 1] | (o[i + 2] << 8) | (o[i + 3] << 16) | (std::uint32_t(o[i + 4]) << 24);
        if (o.size() - i - 5 < n)
            break;
        r.emplace_back(o[i], std::vector<std::uint8_t>(o.begin() + long(i) + 5, o.begin() + long(i + 5 + n)));
        i += 5 + n;
    }
    return r;
}

inline std::uint16_t u16(const std::vector<std::uint8_t>& c, std::size_t i) { return std::uint16_t(c[i] | (c[i + 1] << 8)); }

} // namespace essai_gnome

using namespace essai_gnome;

TEST(CaptureGnome, LePortailGnomeDonneLEcranEtLeCurseur)
{
    if (auto absent = test::gnome_absent())
        GTEST_SKIP() << *absent;
    test::EnvironnementIsole env;
    // The pointer moved three times, each move followed by reads that wait for what comes: the
    // picture (sent again while the screen is still) and the pointer's image and place.
    const std::string lire = "appeler main capture_native_lire {\"attenteMs\":1000,\"session\":\"$c.session\"}\n";
    std::string scenario = "appeler main controle_demarrer {\"cible\":null,\"textes\":null}\n"
                           "appeler main capture_native_demarrer {\"reglages\":{\"ecranDuControle\":true}} -> c\n";
    for (double x : {0.25, 0.75, 0.5}) {
        scenario += "appeler main controle_entree {\"entree\":{\"type\":\"souris\",\"x\":" + std::to_string(x) +
                    ",\"y\":0.5}}\n";
        for (int i = 0; i < LECTURES_GNOME; ++i)
            scenario += lire;
    }
    scenario += "appeler main capture_native_arreter {}\nappeler main controle_arreter {}\nquitter 0\n";
    const auto run = test::lancer_sur_gnome(env, scenario, LARGEUR_GNOME, HAUTEUR_GNOME);
    const auto diagnostic = [&] { return run.diagnostic; };
    // 77: the session could not be made here (the reason in the log).
    if (run.code == 77)
        GTEST_SKIP() << "bureau GNOME impossible sur cette machine : " << run.diagnostic;
    ASSERT_EQ(run.code, 0) << diagnostic();

    const auto l = test::lignes_fichier(run.reponses);
    ASSERT_EQ(l.size(), 2u + 3 * (1 + LECTURES_GNOME) + 2) << diagnostic();
    EXPECT_EQ(l[0], R"({"commande":"controle_demarrer","valeur":true})") << diagnostic();
    const auto c = json::parse(l[1]);
    ASSERT_TRUE(c.contains("valeur")) << l[1] << diagnostic();
    const auto& config = c["valeur"]["config"];
    EXPECT_EQ(config["largeur"], LARGEUR_GNOME) << config;
    EXPECT_EQ(config["hauteur"], HAUTEUR_GNOME) << config;
    ASSERT_TRUE(config.contains("curseurAPart") && config["curseurAPart"].is_boolean()) << config;
    const bool a_part = config["curseurAPart"].get<bool>();

    std::string video;
    int paquets_video = 0, images_curseur = 0, positions = 0;
    // The last image of the pointer (its hot spot) and its last place on the screen.
    std::array<int, 2> point{}, coin{};
    bool dedans = false;
    std::vector<std::array<int, 2>> pointes;
    for (int i = 0; i < 3 * LECTURES_GNOME; ++i) {
        const auto& ligne = l[2 + 1 + i + i / LECTURES_GNOME];
        const auto r = json::parse(ligne);
        ASSERT_TRUE(r.contains("octets")) << ligne.substr(0, 300) << diagnostic();
        auto octets = coquille::base64_decoder(r["octets"].get<std::string>());
        ASSERT_TRUE(octets) << ligne.substr(0, 300);
        ASSERT_TRUE(essai_capture::video_des_paquets(*octets, video, paquets_video)) << i;
        for (const auto& [type, p] : paquets(*octets)) {
            if (type == 4) {
                // Width, height, hot spot, then RGBA: scaled to what the page draws.
                ASSERT_GE(p.size(), 8u);
                const int w = u16(p, 0), h = u16(p, 2);
                EXPECT_GT(w, 0);
                EXPECT_LE(w, 256);
                EXPECT_LE(h, 256);
                EXPECT_EQ(p.size(), 8u + std::size_t(w) * h * 4);
                point = {u16(p, 4), u16(p, 6)};
                ++images_curseur;
            } else if (type == 3) {
                ASSERT_EQ(p.size(), 9u);
                coin = {std::int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24)),
                        std::int32_t(p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t(p[7]) << 24))};
                dedans = p[8] == 1;
                // Each place with the last image's hot spot: the tip where the page put the pointer.
                if (dedans)
                    pointes.push_back({coin[0] + point[0], coin[1] + point[1]});
                ++positions;
            }
        }
    }
    ASSERT_GE(paquets_video, 1) << images_curseur << " images du curseur, " << positions << " positions\n" << diagnostic();
    if (a_part) {
        // Told the cursor comes beside the picture: it does.
        ASSERT_GE(images_curseur, 1) << diagnostic();
        ASSERT_GE(positions, 1) << diagnostic();
        // The tip where the page put the pointer each time (at a quarter, three quarters, then
        // half the width), the middle of the screen last.
        EXPECT_TRUE(dedans);
        ASSERT_FALSE(pointes.empty());
        auto pres = [](std::array<int, 2> a, std::array<int, 2> b) {
            return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2;
        };
        const auto place_voulue = [&](std::array<int, 2> t) {
            return pres(t, {LARGEUR_GNOME / 4, HAUTEUR_GNOME / 2}) || pres(t, {LARGEUR_GNOME * 3 / 4, HAUTEUR_GNOME / 2}) ||
                   pres(t, {LARGEUR_GNOME / 2, HAUTEUR_GNOME / 2});
        };
        // Until the compositor has made the first move, the pointer is told where it was before:
        // from the first of the page's places on, it is only ever at one of them.
        const auto premiere = std::find_if(pointes.begin(), pointes.end(), place_voulue);
        std::string toutes;
        for (const auto& t : pointes)
            toutes += std::to_string(t[0]) + "," + std::to_string(t[1]) + " ";
        ASSERT_NE(premiere, pointes.end()) << toutes;
        for (auto t = premiere; t != pointes.end(); ++t)
            EXPECT_TRUE(place_voulue(*t)) << (*t)[0] << "," << (*t)[1] << " parmi " << toutes;
        EXPECT_TRUE(pres(pointes.back(), {LARGEUR_GNOME / 2, HAUTEUR_GNOME / 2}))
            << pointes.back()[0] << "," << pointes.back()[1];
    } else
        EXPECT_EQ(images_curseur, 0);

    const auto flux = env.temporaire() / "flux.h264";
    test::ecrire_fichier(flux, video);
    const auto rgb = env.temporaire() / "image.rgb";
    auto decodage = test::executer({"ffmpeg", "-v", "error", "-f", "h264", "-i", flux.string(), "-frames:v", "1",
                                    "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", rgb.string()});
    ASSERT_EQ(decodage.code, 0) << decodage.erreurs;
    const auto pixels = test::lire_fichier(rgb);
    ASSERT_EQ(pixels.size(), std::size_t(LARGEUR_GNOME) * HAUTEUR_GNOME * 3);
    // The desktop's orange 600 × 400 window is in the picture (mutter places it itself).
    std::size_t orange = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const auto* o = reinterpret_cast<const std::uint8_t*>(pixels.data()) + i;
        orange += std::abs(o[0] - 255) <= 24 && std::abs(o[1] - 136) <= 24 && o[2] <= 24;
    }
    EXPECT_GE(orange, 600u * 400 * 9 / 10);
    EXPECT_LE(orange, 600u * 400 * 11 / 10);
}
