// The walk's wait, with bounds far away: over when ffmpeg ends by itself (what it wrote and
// how far it got counted in full) and when the walk is stopped from another thread.
#include <gtest/gtest.h>

#include <thread>

#include "essai_lecteur.hpp"
#include "lecteur/parcours.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;
using namespace std::chrono_literals;

TEST(LecteurParcours, LAttenteFinitAvecFfmpegOuLArret)
{
    test::EnvironnementIsole env;
    const auto source = env.home() / "film.mkv";
    test::ecrire_fichier(source, std::string(1000, 'x'));
    const BornesAttente loin{24h, 1e18, 24h};
    const struct {
        const char* nom;
        const char* corps;
        bool arreter;
        bool fini;
        std::uint64_t octets;
        double secondes;
    } cas[] = {
        {"finit", "head -c 300000 /dev/zero\necho out_time_us=12500000 >&2\nexit 0", false, true, 300000, 12.5},
        {"arrete", "exec sleep 600", true, false, 0, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto outils = test::outils_remplacants(env, c.nom, c.corps);
        auto p = parcours_lancer(outils / "ffmpeg", source);
        ASSERT_TRUE(p) << p.error();
        std::thread arret;
        if (c.arreter)
            arret = std::thread([&] {
                std::this_thread::sleep_for(200ms);
                parcours_arreter(**p);
            });
        auto e = parcours_attendre(**p, loin);
        if (arret.joinable())
            arret.join();
        EXPECT_EQ(e.fini, c.fini);
        EXPECT_EQ(e.octets, c.octets);
        EXPECT_EQ(e.secondes, c.secondes);
        EXPECT_EQ(e.taille, 1000u);
        EXPECT_TRUE(e.lignes.empty());
    }
}
