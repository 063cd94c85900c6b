#include "plateforme/enfants.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zizuze::plateforme;
using namespace std::chrono_literals;

namespace {

// Everything the child wrote on its output, until it ends.
std::string lire_jusqua_la_fin(int fd)
{
    std::string r;
    char tampon[512];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return r;
        r.append(tampon, static_cast<std::size_t>(n));
    }
}

int attendre_statut(pid_t pid)
{
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    return statut;
}

// A process that ended is gone from /proc or left as a zombie for its reaper.
bool fini(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string ligne;
    if (!std::getline(f, ligne))
        return true;
    auto p = ligne.rfind(')');
    return p != std::string::npos && p + 2 < ligne.size() && ligne[p + 2] == 'Z';
}

struct Tuyau {
    int fd[2] = {-1, -1};
    Tuyau() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
    ~Tuyau()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void fermer_ecriture()
    {
        ::close(fd[1]);
        fd[1] = -1;
    }
};

} // namespace

// What the child starts with: its descriptors, working folder, a clean signal mask and
// default dispositions even though the caller blocks and ignores some.
TEST(Enfants, LeProgrammeDemarreAvecSesFluxSonDossierEtDesSignauxPropres)
{
    sigset_t bloques, avant;
    sigemptyset(&bloques);
    sigaddset(&bloques, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &bloques, &avant);
    auto ancien_pipe = std::signal(SIGPIPE, SIG_IGN);

    Tuyau sortie;
    DemandeEnfant d;
    d.arguments = {"sh", "-c",
                   "pwd; read ligne; echo \"lu:$?\"; echo $ZZ_ESSAI; exec grep -E '^(SigBlk|SigIgn):' /proc/self/status"};
    d.environnement = std::vector<std::string>{"PATH=/usr/bin:/bin", "ZZ_ESSAI=valeur"};
    d.dossier = "/tmp";
    d.flux = {FluxEnfant::ouvrir(0, "/dev/null", O_RDONLY), FluxEnfant::dupliquer(sortie.fd[1], 1)};
    d.groupe_propre = true;
    auto pid = lancer_enfant(d);
    sortie.fermer_ecriture();
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    std::signal(SIGPIPE, ancien_pipe);
    ASSERT_TRUE(pid) << std::strerror(pid.error());
    EXPECT_EQ(::getpgid(*pid), *pid) << "a group of its own for the time limits";
    const std::string texte = lire_jusqua_la_fin(sortie.fd[0]);
    EXPECT_EQ(attendre_statut(*pid), 0);
    // Signals 32 and 33 belong to the C library, which lets nobody change them: an ignored
    // one inherited from whoever started the tests stays ignored, in the child as here.
    const auto ign = texte.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << texte;
    const auto ignores = std::stoull(texte.substr(ign + 8, 16), nullptr, 16);
    EXPECT_EQ(ignores & ~((1ull << 31) | (1ull << 32)), 0u) << texte;
    EXPECT_EQ(texte.substr(0, ign), "/tmp\nlu:1\nvaleur\nSigBlk:\t0000000000000000\n");
    EXPECT_EQ(texte.substr(ign + 8 + 16), "\n");
}

TEST(Enfants, UnLancementImpossibleRendSaCause)
{
    zizuze::plateforme::DemandeEnfant d;
    const auto dossier = std::filesystem::temp_directory_path() / ("zizuze-enfants-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    const auto non_executable = dossier / "script";
    std::ofstream(non_executable) << "#!/bin/sh\nexit 0\n";
    ::chmod(non_executable.c_str(), 0644);
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> dossier;
        int erreur;
    } cas[] = {
        {{"zizuze-programme-qui-n-existe-pas"}, std::nullopt, ENOENT},
        {{(dossier / "absent").string()}, std::nullopt, ENOENT},
        {{non_executable.string()}, std::nullopt, EACCES},
        {{"true"}, (dossier / "absent").string(), ENOENT},
    };
    for (const auto& c : cas) {
        d.arguments = c.arguments;
        d.dossier = c.dossier;
        auto r = lancer_enfant(d);
        ASSERT_FALSE(r) << c.arguments[0];
        EXPECT_EQ(r.error(), c.erreur) << c.arguments[0];
    }
    std::filesystem::remove_all(dossier);
}

// Background children run at the lowest priority; the others keep this process's, even
// right after a background one (they all come from the same launcher thread).
TEST(Enfants, SeulsLesEnfantsDArrierePlanCedentLeProcesseur)
{
    errno = 0;
    const int la_notre = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (bool arriere_plan : {true, false, true, false}) {
        Tuyau sortie;
        DemandeEnfant d;
        d.arguments = {"nice"};
        d.flux = {FluxEnfant::dupliquer(sortie.fd[1], 1)};
        d.arriere_plan = arriere_plan;
        auto pid = lancer_enfant(d);
        sortie.fermer_ecriture();
        ASSERT_TRUE(pid) << std::strerror(pid.error());
        EXPECT_EQ(lire_jusqua_la_fin(sortie.fd[0]), std::to_string(arriere_plan ? 19 : la_notre) + "\n")
            << "background: " << arriere_plan;
        EXPECT_EQ(attendre_statut(*pid), 0);
    }
}

// The kernel's parent-death signal follows the thread that forked: a child asked for by a
// thread that ends at once must live on.
TEST(Enfants, LEnfantSurvitAuFilQuiLaDemande)
{
    Tuyau sortie;
    std::expected<pid_t, int> pid = std::unexpected(0);
    std::thread([&] {
        DemandeEnfant d;
        d.arguments = {"sh", "-c", "sleep 1; echo vivant"};
        d.flux = {FluxEnfant::dupliquer(sortie.fd[1], 1)};
        pid = lancer_enfant(d);
    }).join();
    sortie.fermer_ecriture();
    ASSERT_TRUE(pid);
    EXPECT_EQ(lire_jusqua_la_fin(sortie.fd[0]), "vivant\n");
    EXPECT_EQ(attendre_statut(*pid), 0);
}

// A program killed without warning takes its children with it, group of their own or not.
TEST(Enfants, LesEnfantsMeurentAvecLeProgrammeTue)
{
    // Orphans come back to this process, so that their end can be seen and collected.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (bool groupe : {false, true}) {
        Tuyau pids;
        const pid_t programme = ::fork();
        ASSERT_GE(programme, 0);
        if (programme == 0) {
            DemandeEnfant d;
            d.arguments = {"sleep", "600"};
            d.groupe_propre = groupe;
            auto pid = lancer_enfant(d);
            pid_t p = pid ? *pid : -1;
            (void)!::write(pids.fd[1], &p, sizeof p);
            for (;;)
                ::pause();
        }
        pid_t enfant = -1;
        ASSERT_EQ(::read(pids.fd[0], &enfant, sizeof enfant), static_cast<ssize_t>(sizeof enfant));
        ASSERT_GT(enfant, 0);
        EXPECT_FALSE(fini(enfant));
        ::kill(programme, SIGKILL);
        attendre_statut(programme);
        const auto fin = std::chrono::steady_clock::now() + 30s;
        while (!fini(enfant) && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(fini(enfant)) << "group of its own: " << groupe;
        ::kill(enfant, SIGKILL);
        attendre_statut(enfant);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
