#include "demarrage/sortie_signal.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "documents/releve.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/remplacement.hpp"

namespace zizuze::demarrage {

namespace {

// What the pipe carries besides a signal number.
constexpr unsigned char FIN_DE_SESSION = 0xfe;
constexpr unsigned char ARRET_DU_GUETTEUR = 0xff;

// Written once before the handlers exist; read by them afterwards.
int tube_lecture = -1;
int tube_ecriture = -1;
pid_t processus = 0;
std::atomic<bool> signal_recu{false};
std::atomic<bool> arret{false};

std::mutex m_guetteur;
std::optional<plateforme::Fil> guetteur;

void gestionnaire(int signal)
{
    const int e = errno;
    // A child between its fork and its exec still has this handler: it takes the default.
    if (::getpid() != processus) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        errno = e;
        return;
    }
    // The clean-up hangs or the user insists: children go with the process.
    if (signal_recu.exchange(true))
        ::_exit(128 + signal);
    const unsigned char c = static_cast<unsigned char>(signal);
    (void)!::write(tube_ecriture, &c, 1);
    errno = e;
}

void ecrire_au_guetteur(unsigned char c)
{
    if (tube_ecriture >= 0)
        (void)!::write(tube_ecriture, &c, 1);
}

void guetter(cadre::Application appli)
{
    for (;;) {
        unsigned char c = 0;
        const ssize_t n = ::read(tube_lecture, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == ARRET_DU_GUETTEUR || arret.load())
            break;
        if (c == FIN_DE_SESSION) {
            std::fprintf(stderr, "sortie demandée par la fin de la session\n");
        } else {
            const char* nom = sigabbrev_np(c);
            std::fprintf(stderr, "sortie demandée par SIG%s\n", nom ? nom : "?");
        }
        std::fflush(stderr);
        quitter_sans_question(appli);
    }
}

} // namespace

void preparer_signaux_de_sortie()
{
    processus = ::getpid();
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "signaux de sortie non gérés : %s\n", std::strerror(errno));
        return;
    }
    // A full pipe never blocks a handler: one byte is enough to quit.
    (void)::fcntl(tube[1], F_SETFL, O_NONBLOCK);
    tube_lecture = tube[0];
    tube_ecriture = tube[1];
    const sigset_t s = plateforme::signaux_de_sortie();
    struct sigaction action{};
    action.sa_handler = gestionnaire;
    action.sa_mask = s;
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Ignored by whoever started us (nohup, a shell's background job): it stays ignored,
        // here, in our children and across a restart's exec, which keeps an ignore.
        struct sigaction avant{};
        if (::sigaction(signal, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN)
            continue;
        (void)::sigaction(signal, &action, nullptr);
    }
    // The handler may run in any thread. Left blocked, the signals would be blocked in every
    // thread and every child (the web engine's helpers, whom `kill` could then not stop).
    // Unblocking also takes a signal that waited since the launcher or an exec: it reaches
    // the pipe now, and the watcher reads it once the application is ready.
    (void)pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

void surveiller_signaux_de_sortie(const cadre::Application& appli)
{
    if (tube_lecture < 0)
        return;
    std::lock_guard l(m_guetteur);
    if (guetteur || arret.load())
        return;
    auto fil = plateforme::Fil::lancer("signaux-sortie", [appli] { guetter(appli); });
    if (!fil) {
        std::fprintf(stderr, "signaux de sortie non surveillés : %s\n", fil.error().c_str());
        return;
    }
    guetteur = std::move(*fil);
}

void demander_sortie_de_session()
{
    ecrire_au_guetteur(FIN_DE_SESSION);
}

void finir_signaux_de_sortie()
{
    std::optional<plateforme::Fil> fil;
    {
        std::lock_guard l(m_guetteur);
        arret.store(true);
        fil = std::move(guetteur);
        guetteur.reset();
    }
    if (!fil)
        return;
    ecrire_au_guetteur(ARRET_DU_GUETTEUR);
    fil->joindre();
}

void quitter_sans_question(const cadre::Application& appli, std::chrono::milliseconds delai)
{
    (void)documents::garder_brouillons_avant_sortie(appli, delai, arret);
    // A quit with a code asks no page and no question; the usual clean-up follows.
    appli.quitter(0);
}

} // namespace zizuze::demarrage
