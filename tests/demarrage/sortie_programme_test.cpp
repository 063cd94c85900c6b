// brenza-desktop itself ended from outside while its player works: a signal runs the quit's
// clean-up and a kill leaves no child behind; what a killed run left goes at the next start;
// each child of the program can be stopped by kill.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "site_local.hpp"
#include "sortie_outils.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A film long enough for its montage to outlast the test's signal, one for the whole program:
// four seconds encoded, then repeated by stream copy up to 400 s (a 400 s encode costs
// seconds of CPU for frames no case looks at).
const fs::path& film_long()
{
    static test::DossierTemporaire dossier("zizuze-sortie");
    static const fs::path f = [] {
        const auto court = dossier / "court.mkv";
        auto r = test::executer({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4",
                                 "-f", "lavfi", "-i", "sine=d=4", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50",
                                 "-c:a", "aac", court.string()});
        EXPECT_EQ(r.code, 0) << r.erreurs;
        const auto f = dossier / "film.mkv";
        r = test::executer({"ffmpeg", "-v", "error", "-y", "-stream_loop", "99", "-i", court.string(), "-c", "copy",
                            f.string()});
        EXPECT_EQ(r.code, 0) << r.erreurs;
        return f;
    }();
    return f;
}

// The video window's page: the film as the player's encoded HLS stream.
constexpr const char* PAGE_VIDEO = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<video id="v" muted playsinline></video><script>
var v = document.getElementById('v');
var id = new URLSearchParams(location.search).get('f');
v.src = 'zizuzevideo://localhost/' + id + '/l/c0/index.m3u8';
v.play().catch(function () {});
</script></body></html>)HTML";

// The player's ffmpeg writing HLS segments, among the program's descendants.
bool conversion_en_cours(int programme)
{
    for (int pid : test::descendants(programme)) {
        const auto ligne = test::ligne_de_commande(pid);
        if (ligne.find("ffmpeg") != std::string::npos && ligne.find(" -f hls ") != std::string::npos)
            return true;
    }
    return false;
}

// The conversion folders under the player's stream folder.
std::vector<fs::path> dossiers_flux(const fs::path& flux)
{
    std::vector<fs::path> r;
    std::error_code ec;
    for (auto it = fs::directory_iterator(flux, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        r.push_back(it->path());
    return r;
}

std::string lire_proc(const std::string& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The direct children of a process, from each of its threads' records.
std::set<int> enfants_directs(int pid)
{
    std::set<int> r;
    const std::string taches = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(taches.c_str());
    if (!d)
        return r;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::istringstream liste(lire_proc(taches + "/" + e->d_name + "/children"));
        for (int p; liste >> p;)
            r.insert(p);
    }
    ::closedir(d);
    return r;
}

// The kind of a child once it runs its own program: "webkit", "ffmpeg", or "" (until its exec a
// child started by the program shares the program's memory).
std::string sorte_enfant(int pid)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec)
        return "";
    const std::string nom = exe.filename().string();
    if (nom.starts_with("WebKit"))
        return "webkit";
    if (nom == "ffmpeg")
        return "ffmpeg";
    return "";
}

} // namespace

// The program in its real windows, its video window playing a film it converts on the fly:
// a signal stops that ffmpeg and deletes its folder; a kill leaves no ffmpeg behind either,
// and the next start deletes the folder.
TEST(SortieProgramme, UneConversionEnCoursNeSurvitPasAuProgramme)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path& film = film_long();
    test::SiteLocal site({{"/video", PAGE_VIDEO}}, [](const std::string&, const std::string&) {});
    const struct {
        int signal;
        const char* nom;
    } cas[] = {{SIGTERM, "SIGTERM"}, {SIGKILL, "SIGKILL"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::EnvironnementIsole env;
        env.definir("NO_AT_BRIDGE", "1");
        env.definir("ZIZUZE_CADRE", std::nullopt);
        env.definir("BRENZA_URL", site.origine());
        env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
        const fs::path flux = env.donnees() / "com.brenza.desktop" / "lecture" / "mediatheque" / "flux";
        std::set<int> enfants;
        {
            test::Lancement appli({test::programme_brenza().string(), film.string()},
                                  env.temporaire() / "programme.log");
            ASSERT_TRUE(appli.lance());
            const bool converti = test::attendre(
                [&] {
                    if (!conversion_en_cours(appli.pid()) || dossiers_flux(flux).empty())
                        return false;
                    auto vus = test::descendants(appli.pid());
                    enfants.insert(vus.begin(), vus.end());
                    return true;
                },
                180s);
            ASSERT_TRUE(converti) << appli.journal();
            ASSERT_EQ(::kill(appli.pid(), c.signal), 0);

            const bool partis = test::attendre([&] { return test::tous_finis(enfants); }, 30s);
            EXPECT_TRUE(partis) << test::decrire(enfants) << appli.journal();
            auto fin = appli.fin(60s);
            ASSERT_TRUE(fin) << appli.journal();
            // Nor one it started after the signal: none is left below the test itself.
            std::set<int> restants;
            const bool aucun = test::attendre(
                [&] {
                    auto vus = test::descendants(::getpid());
                    restants = {vus.begin(), vus.end()};
                    return restants.empty();
                },
                30s);
            EXPECT_TRUE(aucun) << test::decrire(restants);
            enfants.insert(restants.begin(), restants.end());
            if (c.signal == SIGKILL) {
                EXPECT_EQ(*fin, 128 + SIGKILL);
            } else {
                EXPECT_EQ(*fin, 0) << "the quit's own exit" << appli.journal();
                EXPECT_EQ(dossiers_flux(flux), std::vector<fs::path>{})
                    << "the quit's clean-up removes the conversion" << appli.journal();
                EXPECT_EQ(test::json_abimes(env.donnees()), std::vector<std::string>{});
            }
        }
        test::recolter(enfants);

        env.definir("ZIZUZE_CADRE", "sans-tete");
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0\n");
        test::Lancement suivant({test::programme_brenza().string()}, env.temporaire() / "suivant.log");
        ASSERT_TRUE(suivant.lance());
        auto fin = suivant.fin(120s);
        ASSERT_TRUE(fin) << suivant.journal();
        EXPECT_EQ(*fin, 0) << suivant.journal();
        EXPECT_EQ(dossiers_flux(flux), std::vector<fs::path>{}) << suivant.journal();
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(SortieProgramme, UnSignalOuUneMortBrutaleNeLaissentAucunEnfant)
{
    // Children of a killed program come back to the test, which sees them end and collects them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path& film = film_long();
    const struct {
        int signal;
        const char* nom;
    } cas[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::EnvironnementIsole env;
        env.definir("ZIZUZE_CADRE", "sans-tete");
        env.definir("BRENZA_URL", std::nullopt);
        env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
        const auto reponses = env.temporaire() / "reponses.jsonl";
        env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler video-* video_lecture_analyser {}\n"
                                                 "appeler video-* video_montage_preparer {}\n");
        const fs::path montage = env.donnees() / "com.brenza.desktop" / "lecture" / "montage";
        std::set<int> enfants;
        {
            test::Lancement appli({test::programme_brenza().string(), film.string()},
                                  env.temporaire() / "programme.log");
            ASSERT_TRUE(appli.lance());
            // The montage's ffmpeg writes its part file.
            const bool monte = test::attendre(
                [&] {
                    for (int pid : test::descendants(appli.pid()))
                        if (test::ligne_de_commande(pid).find("part.mp4") != std::string::npos)
                            return test::partiels(montage).size() == 1;
                    return false;
                },
                120s);
            ASSERT_TRUE(monte) << appli.journal() << test::lignes_fichier(reponses).size();
            auto vus = test::descendants(appli.pid());
            enfants.insert(vus.begin(), vus.end());
            ASSERT_FALSE(enfants.empty());
            ASSERT_EQ(::kill(appli.pid(), c.signal), 0);

            const bool partis = test::attendre([&] { return test::tous_finis(enfants); }, 30s);
            EXPECT_TRUE(partis) << test::decrire(enfants) << appli.journal();
            auto fin = appli.fin(60s);
            ASSERT_TRUE(fin) << appli.journal();
            if (c.signal == SIGKILL) {
                EXPECT_EQ(*fin, 128 + SIGKILL);
                EXPECT_EQ(test::partiels(montage).size(), 1u) << "a killed run cleans nothing";
            } else {
                EXPECT_EQ(*fin, 0) << "the quit's own exit" << appli.journal();
                EXPECT_TRUE(test::partiels(montage).empty()) << "the quit's clean-up removes the montage";
                EXPECT_EQ(test::json_abimes(env.donnees()), std::vector<std::string>{});
            }
        }
        test::recolter(enfants);

        // The next start removes what the killed run's children left.
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0\n");
        test::Lancement suivant({test::programme_brenza().string()}, env.temporaire() / "suivant.log");
        ASSERT_TRUE(suivant.lance());
        auto fin = suivant.fin(120s);
        ASSERT_TRUE(fin) << suivant.journal();
        EXPECT_EQ(*fin, 0) << suivant.journal();
        EXPECT_FALSE(fs::exists(montage)) << suivant.journal();
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A document page that never answers holds the first signal's clean-up; the second signal
// ends the program at once, and its children with it.
TEST(SortieProgramme, UnSecondSignalFinitAussitot)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path& film = film_long();
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "appeler video-* video_lecture_analyser {}\n"
                "appeler video-* video_montage_preparer {}\n"
                "appeler video-* document_note {\"jeton\":\"\",\"modifie\":true,\"brouillon\":false}\n");
    std::set<int> enfants;
    {
        test::Lancement appli({test::programme_brenza().string(), film.string()}, env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        const bool pret = test::attendre(
            [&] {
                if (test::lignes_fichier(reponses).size() < 3)
                    return false;
                for (int pid : test::descendants(appli.pid()))
                    if (test::ligne_de_commande(pid).find("part.mp4") != std::string::npos)
                        return true;
                return false;
            },
            120s);
        ASSERT_TRUE(pret) << appli.journal();
        EXPECT_EQ(nlohmann::json::parse(test::lignes_fichier(reponses)[2]).value("valeur", nlohmann::json(1)), nullptr);
        auto vus = test::descendants(appli.pid());
        enfants.insert(vus.begin(), vus.end());
        ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
        ASSERT_TRUE(test::attendre(
            [&] { return appli.journal().find("sortie demandée par SIGTERM") != std::string::npos; }, 30s))
            << appli.journal();
        EXPECT_FALSE(appli.fin(0ms)) << "the modified document is waited for";
        ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(30s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 128 + SIGTERM);
        EXPECT_TRUE(test::attendre([&] { return test::tous_finis(enfants); }, 30s)) << test::decrire(enfants);
    }
    test::recolter(enfants);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The program in its real windows starts children: the web engine's helpers, ffmpeg for the
// video window's playback. Each one can be stopped by kill: no quit signal is blocked or
// ignored in it.
TEST(SortieProgramme, ChaqueEnfantSArreteParKill)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const fs::path& film = film_long();
    test::SiteLocal site({{"/video", PAGE_VIDEO}}, [](const std::string&, const std::string&) {});
    env.definir("BRENZA_URL", site.origine());

    test::Lancement appli({test::programme_brenza().string(), film.string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    // Each child is read once it runs its own program, as often as a short-lived one needs.
    std::map<std::string, std::set<int>> vus;
    std::vector<std::string> retenus;
    std::set<int> lus;
    const auto limite = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limite && !(vus["webkit"].size() >= 2 && !vus["ffmpeg"].empty())) {
        for (int pid : enfants_directs(appli.pid())) {
            if (lus.contains(pid))
                continue;
            const std::string s = sorte_enfant(pid);
            if (s.empty())
                continue;
            lus.insert(pid);
            vus[s].insert(pid);
            for (const auto& x : test::signaux_de_sortie_retenus(pid))
                retenus.push_back(s + " " + std::to_string(pid) + " : " + x);
        }
        std::this_thread::sleep_for(1ms);
    }
    const std::string journal = appli.journal();
    appli.arreter();
    EXPECT_GE(vus["webkit"].size(), 2u) << "WebKitNetworkProcess and WebKitWebProcess\n" << journal;
    EXPECT_FALSE(vus["ffmpeg"].empty()) << "no ffmpeg seen in 120 s\n" << journal;
    EXPECT_EQ(retenus, std::vector<std::string>{});
}
