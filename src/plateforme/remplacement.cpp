#include "plateforme/remplacement.hpp"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace zizuze::plateforme {

sigset_t signaux_de_sortie()
{
    sigset_t s;
    sigemptyset(&s);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&s, signal);
    return s;
}

int remplacer_processus(const char* programme, char* const argv[])
{
    const sigset_t sortie = signaux_de_sortie();
    sigset_t avant;
    // The calling thread's mask is the one the exec keeps.
    (void)::pthread_sigmask(SIG_BLOCK, &sortie, &avant);
    ::execv(programme, argv);
    const int e = errno;
    (void)::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    return e;
}

} // namespace zizuze::plateforme
