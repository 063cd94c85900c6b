#include "musique/commandes/enfant_conversion.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "coquille/erreurs.hpp"

extern char** environ;

namespace zizuze::musique {

std::expected<EnfantConversion, std::string> lancer_enfant_conversion(const std::string& programme,
                                                                       const std::vector<std::string>& arguments)
{
    int sortie[2], erreurs[2];
    if (::pipe2(sortie, O_CLOEXEC) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    if (::pipe2(erreurs, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(sortie[0]);
        ::close(sortie[1]);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_adddup2(&actions, erreurs[1], 2);
    std::vector<char*> argv;
    std::vector<std::string> copie{programme};
    copie.insert(copie.end(), arguments.begin(), arguments.end());
    for (auto& a : copie)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int r = ::posix_spawnp(&pid, programme.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sortie[1]);
    ::close(erreurs[1]);
    if (r != 0) {
        ::close(sortie[0]);
        ::close(erreurs[0]);
        return std::unexpected(coquille::texte_erreur_systeme(r));
    }
    return EnfantConversion{pid, sortie[0], erreurs[0]};
}

GardeConversionMusique::~GardeConversionMusique()
{
    if (enfant_.pid > 0) {
        int statut = 0;
        pid_t fini = ::waitpid(enfant_.pid, &statut, WNOHANG);
        if (fini == 0 && ::kill(enfant_.pid, SIGKILL) != 0)
            std::fprintf(stderr, "musique (conversion) : ffmpeg non arrêté : %s\n",
                         coquille::texte_erreur_systeme(errno).c_str());
        // An ended child was reaped by the question itself.
        if (fini != enfant_.pid) {
            pid_t w;
            do
                w = ::waitpid(enfant_.pid, &statut, 0);
            while (w < 0 && errno == EINTR);
            if (w < 0)
                std::fprintf(stderr, "musique (conversion) : ffmpeg non attendu : %s\n",
                             coquille::texte_erreur_systeme(errno).c_str());
        }
    }
    if (enfant_.sortie >= 0)
        ::close(enfant_.sortie);
    if (enfant_.erreurs >= 0)
        ::close(enfant_.erreurs);
}

} // namespace zizuze::musique
