// The update commands through the dispatcher of the real program (headless backend).
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "maj/essai_maj.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

TEST(MajProgramme, CommandesParLeVraiProgramme)
{
    test::EnvironnementIsole env;
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler main maj_etat {}\n"
                                             "appeler main maj_regler_auto {\"actif\":false}\n"
                                             "appeler main maj_sonnerie {\"actif\":true}\n"
                                             "appeler main maj_etat {}\n"
                                             "appeler main maj_installer {}\n"
                                             "appeler main maj_telecharger {}\n");
    const auto programme = (test::dossier_build() / "bin" / "brenza-desktop").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nul = ::open("/dev/null", O_RDWR);
        if (nul < 0 || ::dup2(nul, 0) < 0 || ::dup2(nul, 1) < 0)
            ::_exit(127);
        char* argv[] = {const_cast<char*>(programme.c_str()), nullptr};
        ::execve(programme.c_str(), argv, environ);
        ::_exit(127);
    }
    std::vector<nlohmann::json> lignes;
    for (int i = 0; i < 600 && lignes.size() < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        lignes.clear();
        if (!std::filesystem::exists(reponses))
            continue;
        std::istringstream f(test::lire_fichier(reponses));
        for (std::string l; std::getline(f, l);)
            lignes.push_back(nlohmann::json::parse(l));
    }
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(100ms);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, WNOHANG);

    ASSERT_EQ(lignes.size(), 6u);
    const auto& etat = lignes[0]["valeur"];
    EXPECT_EQ(etat, nlohmann::json::parse(R"({"priseEnCharge":true,"versionActuelle":"1.1.81","phase":"inactif","erreur":null,)"
                           R"("version":null,"notes":null,"taille":null,"recu":0,"total":null,"verification":false,)"
                           R"("derniereVerif":null,"prochainEssai":null,"auto":true,"attente":null,"systeme":"mac"})"));
    EXPECT_EQ(lignes[1]["valeur"]["auto"], false);
    EXPECT_EQ(test::lire_fichier(env.donnees() / "com.brenza.desktop" / "maj-auto.txt"), "non");
    EXPECT_EQ(lignes[3]["valeur"]["attente"], "appel");
    EXPECT_EQ(lignes[4]["erreur"], "appel");
    // Nothing offered: nothing to download.
    EXPECT_EQ(lignes[5]["valeur"]["phase"], "inactif");
}
