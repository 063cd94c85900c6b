// The real brenza-desktop on the headless backend, fresh data folder, scripted as its main
// window: the four view commands answer from the program's own media context, and the
// installation key it made reaches neither an answer nor the log.
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

std::vector<std::string> lignes(const fs::path& fichier)
{
    std::vector<std::string> l;
    std::error_code ec;
    if (!fs::exists(fichier, ec))
        return l;
    std::istringstream flux(test::lire_fichier(fichier));
    for (std::string x; std::getline(flux, x);)
        l.push_back(x);
    return l;
}

std::optional<fs::path> trouver(const fs::path& racine, const std::string& nom)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == nom)
            return it->path();
    return std::nullopt;
}

} // namespace

TEST(ProgrammeMediatheque, VuesDesPagesDepuisLaFenetrePrincipale)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler main mediatheque_etat {}\n"
                                             "appeler main mediatheque_sagas {}\n"
                                             "appeler main mediatheque_reperes {}\n"
                                             "appeler main mediatheque_a_verifier {}\n");
    const auto programme = (test::dossier_build() / "bin" / "brenza-desktop").string();
    const auto journal = env.temporaire() / "journal.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nul = ::open("/dev/null", O_RDONLY);
        const int sortie = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (nul < 0 || sortie < 0 || ::dup2(nul, 0) < 0 || ::dup2(sortie, 1) < 0 || ::dup2(sortie, 2) < 0)
            ::_exit(127);
        char* argv[] = {const_cast<char*>(programme.c_str()), nullptr};
        ::execve(programme.c_str(), argv, environ);
        ::_exit(127);
    }
    struct Arreter {
        pid_t pid;
        ~Arreter()
        {
            ::kill(-pid, SIGTERM);
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid)
                    return;
                std::this_thread::sleep_for(100ms);
            }
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } arreter{pid};

    for (int i = 0; i < 900 && lignes(reponses).size() < 4; ++i)
        std::this_thread::sleep_for(100ms);
    const auto l = lignes(reponses);
    ASSERT_EQ(l.size(), 4u) << test::lire_fichier(journal);
    auto etat = Json::parse(l[0]).value("valeur", Json());
    ASSERT_TRUE(etat.is_object()) << l[0];
    EXPECT_EQ(etat["actif"], false);
    EXPECT_EQ(etat["films"], 0);
    EXPECT_FALSE(etat.contains("cle"));
    EXPECT_EQ(etat.size(), 21u); // the 22 members less the key
    EXPECT_EQ(etat["nonSurveilles"], Json::array());
    EXPECT_EQ(Json::parse(l[1]).value("valeur", Json()),
              (Json{{"etape", ""}, {"nonGroupees", Json::array()}, {"sagas", Json::array()}, {"seuls", Json::array()}}))
        << l[1];
    EXPECT_EQ(Json::parse(l[2]).value("valeur", Json()),
              (Json{{"etape", ""}, {"films", Json::array()}, {"series", Json::array()}}))
        << l[2];
    EXPECT_EQ(Json::parse(l[3]).value("valeur", Json()), (Json{{"aVerifier", Json::array()}, {"ranges", Json::array()}}))
        << l[3];

    // The load made and saved an installation key; it stays out of answers and log.
    auto reglage = trouver(env.home(), "mediatheque.json");
    ASSERT_TRUE(reglage) << test::lire_fichier(journal);
    const auto cle = Json::parse(test::lire_fichier(*reglage)).value("cle", std::string());
    ASSERT_EQ(cle.size(), 43u);
    EXPECT_EQ(test::lire_fichier(reponses).find(cle), std::string::npos);
    EXPECT_EQ(test::lire_fichier(journal).find(cle), std::string::npos);
}
