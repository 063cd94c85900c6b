#include "plateforme/remplacement.hpp"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace zizuze::plateforme {

int remplacer_processus(const char* programme, char* const argv[])
{
    sigset_t sortie, avant;
    sigemptyset(&sortie);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&sortie, s);
    // The calling thread's mask is the one the exec keeps.
    (void)::pthread_sigmask(SIG_BLOCK, &sortie, &avant);
    ::execv(programme, argv);
    const int e = errno;
    (void)::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    return e;
}

} // namespace zizuze::plateforme
