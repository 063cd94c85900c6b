// The wait on a conversion's folder: ended by a segment that appears, is renamed into place or
// is finished, even when that happened before the wait began; not by an old change, nor by
// nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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

TEST(LecteurFluxGuet, UnDossierAbsentNAttendQueSonDelai)
{
    test::DossierTemporaire t;
    GuetDossier guet(t / "absent");
    EXPECT_FALSE(guet.attendre(20ms));
}
