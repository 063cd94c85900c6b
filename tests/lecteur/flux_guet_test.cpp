// The wait on a conversion's folder: ended by a segment that appears, is renamed into place or
// is finished, even when that happened before the wait began, or by the end of the ffmpeg it
// follows; not by an old change, nor by nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lecteur/flux/guet.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Long enough that a wait it ends was ended by the folder, not by its bound.
constexpr auto LONGTEMPS = 60s;

} // namespace

TEST(LecteurFluxGuet, UnMorceauQuiParaitFinitLAttente)
{
    const struct {
        const char* quoi;
        std::function<void(const fs::path& dossier, const fs::path& dehors)> faire;
    } cas[] = {
        {"created", [](const fs::path& d, const fs::path&) { test::ecrire_fichier(d / "s1.ts", "x"); }},
        {"renamed into the folder",
         [](const fs::path& d, const fs::path& dehors) { fs::rename(dehors / "s0.ts.tmp", d / "s0.ts"); }},
        {"written and closed", [](const fs::path& d, const fs::path&) { std::ofstream(d / "s0.ts", std::ios::app) << "x"; }},
    };
    for (const auto& c : cas) {
        test::DossierTemporaire t;
        const fs::path dossier = t / "flux";
        fs::create_directories(dossier);
        test::ecrire_fichier(dossier / "s0.ts", "");
        test::ecrire_fichier(t / "s0.ts.tmp", "");
        GuetDossier guet(dossier);
        EXPECT_EQ(guet.dossier(), dossier);
        EXPECT_FALSE(guet.attendre(20ms)) << c.quoi << ": nothing happened yet";
        // Done between the look at the folder and the wait: the wait still sees it.
        c.faire(dossier, t.chemin());
        EXPECT_TRUE(guet.attendre(LONGTEMPS)) << c.quoi;
        // Seen once: the next wait waits for something new.
        EXPECT_FALSE(guet.attendre(20ms)) << c.quoi;
    }
}

TEST(LecteurFluxGuet, LAttenteSeReveillePendantQuElleDure)
{
    test::DossierTemporaire t;
    GuetDossier guet(t.chemin());
    std::thread ffmpeg([&] {
        std::this_thread::sleep_for(50ms);
        test::ecrire_fichier(t / "s1.ts", "x");
    });
    EXPECT_TRUE(guet.attendre(LONGTEMPS));
    ffmpeg.join();
}

// ffmpeg stopping before its segment makes no file: its end wakes the wait, once, whether it
// came during the wait or before it.
TEST(LecteurFluxGuet, LaFinDuFfmpegSuiviFinitLAttente)
{
    for (int pause_ms : {50, 0}) {
        test::DossierTemporaire t;
        GuetDossier guet(t.chemin());
        const pid_t ffmpeg = ::fork();
        ASSERT_GE(ffmpeg, 0);
        if (ffmpeg == 0) {
            ::usleep(static_cast<useconds_t>(pause_ms) * 1000);
            ::_exit(1);
        }
        // Ended, not yet collected, before it is followed.
        siginfo_t fin{};
        if (pause_ms == 0)
            while (::waitid(P_PID, static_cast<id_t>(ffmpeg), &fin, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
        guet.suivre(ffmpeg);
        EXPECT_EQ(guet.suivi(), ffmpeg);
        EXPECT_TRUE(guet.attendre(LONGTEMPS)) << "ended after " << pause_ms << " ms";
        EXPECT_FALSE(guet.attendre(20ms)) << "seen once";
        int statut = 0;
        EXPECT_EQ(::waitpid(ffmpeg, &statut, 0), ffmpeg);
    }
}

// A finished wait's instance serves the next ones: a folder watched before, and the changes
// it saw, wake none of them, while their own folder still does. Many waits in turn, and
// several at once, take more instances than are kept.
TEST(LecteurFluxGuet, LesAttentesSuivantesNeVoientQueLeurDossier)
{
    test::DossierTemporaire t;
    const fs::path ancien = t / "ancien";
    fs::create_directories(ancien);
    {
        GuetDossier guet(ancien);
        test::ecrire_fichier(ancien / "s0.ts", "x"); // seen by no wait
    }
    for (int tour = 0; tour < 3; ++tour) {
        std::vector<std::unique_ptr<GuetDossier>> guets;
        for (int i = 0; i < 6; ++i) {
            const fs::path d = t / ("d" + std::to_string(tour) + "-" + std::to_string(i));
            fs::create_directories(d);
            guets.push_back(std::make_unique<GuetDossier>(d));
        }
        test::ecrire_fichier(ancien / ("s" + std::to_string(tour + 1) + ".ts"), "x");
        for (auto& g : guets)
            EXPECT_FALSE(g->attendre(20ms)) << "tour " << tour << ", " << g->dossier() << ": a folder watched before";
        for (auto& g : guets) {
            test::ecrire_fichier(g->dossier() / "s1.ts", "x");
            EXPECT_TRUE(g->attendre(LONGTEMPS)) << g->dossier();
            EXPECT_FALSE(g->attendre(20ms)) << g->dossier() << ": seen once";
        }
    }
}

TEST(LecteurFluxGuet, UnDossierAbsentNAttendQueSonDelai)
{
    test::DossierTemporaire t;
    GuetDossier guet(t / "absent");
    EXPECT_FALSE(guet.attendre(20ms));
}

// Run by the test below in a user namespace of its own, where no inotify instance can be had
// when the wait begins.
TEST(LecteurFluxGuet, EnfantSansInstanceInotify)
{
    const char* dossier = std::getenv("ZIZUZE_ESSAI_SANS_INSTANCE");
    if (!dossier)
        GTEST_SKIP() << "lancé par SansInstanceLeGuetSeFaitALAttenteSuivante";
    ASSERT_TRUE(test::limite_instances_inotify(0));
    GuetDossier guet(dossier);
    ASSERT_TRUE(test::limite_instances_inotify(128));
    EXPECT_FALSE(guet.attendre(20ms)) << "nothing happened yet";
    test::ecrire_fichier(fs::path(dossier) / "s1.ts", "x");
    EXPECT_TRUE(guet.attendre(LONGTEMPS)) << "the segment made after the limit rose ends the wait";
}

// The instance limit reached when a conversion's wait begins, then raised: the next wait
// watches the folder, so a segment is handed over as it appears.
TEST(LecteurFluxGuet, SansInstanceLeGuetSeFaitALAttenteSuivante)
{
    test::DossierTemporaire t;
    EXPECT_EQ(test::relancer_sous_espace_utilisateur("LecteurFluxGuet.EnfantSansInstanceInotify",
                                                     "ZIZUZE_ESSAI_SANS_INSTANCE", t.chemin().string()),
              "");
}
