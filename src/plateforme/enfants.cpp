#include "plateforme/enfants.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <sched.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "plateforme/fil.hpp"

extern char** environ;

namespace zizuze::plateforme {

namespace {

// The thread every child is started from. The kernel's parent-death signal follows the
// thread that forked, not the process: a short-lived thread would take its children with
// it, so this one never ends.
class Lanceur {
public:
    static Lanceur* instance()
    {
        static const bool branche = [] {
            (void)::pthread_atfork([] { verrou().lock(); }, [] { verrou().unlock(); },
                                   [] {
                                       // The copy has no lanceur thread: it makes its own.
                                       courant() = nullptr;
                                       verrou().unlock();
                                   });
            return true;
        }();
        (void)branche;
        std::lock_guard g(verrou());
        if (!courant()) {
            // Never destroyed: children may still be started while the process ends.
            auto* n = new Lanceur();
            try {
                std::thread([n] { n->boucle(); }).detach();
            } catch (const std::system_error&) {
                delete n;
                return nullptr;
            }
            courant() = n;
        }
        return courant();
    }

    void poster(std::function<void()> travail)
    {
        {
            std::lock_guard g(m_);
            file_.push_back(std::move(travail));
        }
        cv_.notify_one();
    }

private:
    static std::mutex& verrou()
    {
        static auto* m = new std::mutex();
        return *m;
    }
    static Lanceur*& courant()
    {
        static Lanceur* l = nullptr;
        return l;
    }

    void boucle()
    {
        nommer_fil("lanceur");
        for (;;) {
            std::function<void()> travail;
            {
                std::unique_lock g(m_);
                cv_.wait(g, [&] { return !file_.empty(); });
                travail = std::move(file_.front());
                file_.pop_front();
            }
            travail();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> file_;
};

std::optional<std::string> chercher_dans_path(const std::string& nom)
{
    const char* path = std::getenv("PATH");
    std::string_view reste = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto fin = reste.find(':');
        std::string_view dossier = reste.substr(0, fin);
        std::string candidat = std::string(dossier.empty() ? "." : dossier) + "/" + nom;
        if (::access(candidat.c_str(), X_OK) == 0)
            return candidat;
        if (fin == std::string_view::npos)
            return std::nullopt;
        reste.remove_prefix(fin + 1);
    }
}

// Everything the child needs, made before the fork: the child only makes system calls.
struct Prepare {
    std::string programme;
    std::vector<char*> argv;
    std::vector<char*> envp;
    char** env = environ;
};

// Runs in the parent's memory on a stack of its own (see forker): it only makes system
// calls, and is left out of the address checks, whose bookkeeping is the parent's.
[[noreturn]] __attribute__((no_sanitize_address)) void dans_l_enfant(const DemandeEnfant& d, const Prepare& p,
                                                                     pid_t parent, int erreur)
{
    if (d.groupe_propre)
        (void)::setpgid(0, 0);
    // Raising the nice value needs no privilege; it is the child's own, not the lanceur's.
    if (d.arriere_plan)
        (void)::setpriority(PRIO_PROCESS, 0, 19);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    struct sigaction defaut {};
    defaut.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            (void)::sigaction(s, &defaut, nullptr);
    sigset_t vide;
    sigemptyset(&vide);
    (void)::sigprocmask(SIG_SETMASK, &vide, nullptr);
    int e = 0;
    for (const auto& f : d.flux) {
        if (f.sorte == FluxEnfant::Sorte::ouvrir) {
            int fd = ::open(f.chemin.c_str(), f.drapeaux | O_CLOEXEC, 0666);
            if (fd < 0) {
                e = errno;
                break;
            }
            if (fd != f.cible) {
                if (::dup2(fd, f.cible) < 0) {
                    e = errno;
                    break;
                }
                ::close(fd);
            } else if (::fcntl(fd, F_SETFD, 0) < 0) {
                e = errno;
                break;
            }
        } else if (f.source == f.cible) {
            if (::fcntl(f.cible, F_SETFD, 0) < 0) {
                e = errno;
                break;
            }
        } else if (::dup2(f.source, f.cible) < 0) {
            e = errno;
            break;
        }
    }
    if (e == 0 && d.dossier && ::chdir(d.dossier->c_str()) != 0)
        e = errno;
    if (e == 0) {
        ::execve(p.programme.c_str(), p.argv.data(), p.env);
        e = errno;
    }
    (void)!::write(erreur, &e, sizeof e);
    ::_exit(127);
}

struct DepartEnfant {
    const DemandeEnfant* d;
    const Prepare* p;
    pid_t parent;
    int erreur;
};

__attribute__((no_sanitize_address)) int depart_enfant(void* a)
{
    const auto* x = static_cast<const DepartEnfant*>(a);
    dans_l_enfant(*x->d, *x->p, x->parent, x->erreur);
}

// The child shares the parent's memory until it runs its program (the calling thread waits
// till then): a copy of the page tables of a large program (the webview's included) would
// cost milliseconds at every start, paid again in copy-on-write faults after. Every signal
// stays blocked across the start, so that no handler of the parent's runs in the child.
std::expected<pid_t, int> forker(const DemandeEnfant& d, const Prepare& p)
{
    int tuyau[2];
    if (::pipe2(tuyau, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    constexpr std::size_t PILE = 256 * 1024;
    std::unique_ptr<char[]> pile(new (std::nothrow) char[PILE]);
    if (!pile) {
        ::close(tuyau[0]);
        ::close(tuyau[1]);
        return std::unexpected(ENOMEM);
    }
    DepartEnfant depart{&d, &p, ::getpid(), tuyau[1]};
    sigset_t tous, avant;
    sigfillset(&tous);
    (void)::pthread_sigmask(SIG_SETMASK, &tous, &avant);
    // The stack grows down from its 16-byte aligned top.
    auto* sommet = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(pile.get() + PILE) & ~std::uintptr_t{15});
    const pid_t pid = ::clone(depart_enfant, sommet, CLONE_VM | CLONE_VFORK | SIGCHLD, &depart);
    const int e_fork = errno;
    (void)::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    ::close(tuyau[1]);
    if (pid < 0) {
        ::close(tuyau[0]);
        return std::unexpected(e_fork);
    }
    // The pipe closes at exec: nothing read means the program runs.
    int e = 0;
    ssize_t n;
    do
        n = ::read(tuyau[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::close(tuyau[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        int statut = 0;
        while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(e != 0 ? e : ECHILD);
    }
    return pid;
}

} // namespace

std::expected<pid_t, int> lancer_enfant(const DemandeEnfant& d)
{
    if (d.arguments.empty() || d.arguments.front().empty())
        return std::unexpected(ENOENT);
    Prepare p;
    const std::string& nom = d.arguments.front();
    if (nom.find('/') == std::string::npos) {
        auto trouve = chercher_dans_path(nom);
        if (!trouve)
            return std::unexpected(ENOENT);
        p.programme = std::move(*trouve);
    } else {
        p.programme = nom;
    }
    for (const auto& a : d.arguments)
        p.argv.push_back(const_cast<char*>(a.c_str()));
    p.argv.push_back(nullptr);
    if (d.environnement) {
        for (const auto& v : *d.environnement)
            p.envp.push_back(const_cast<char*>(v.c_str()));
        p.envp.push_back(nullptr);
        p.env = p.envp.data();
    }
    auto* lanceur = Lanceur::instance();
    if (!lanceur)
        return std::unexpected(EAGAIN);
    std::promise<std::expected<pid_t, int>> promesse;
    auto futur = promesse.get_future();
    lanceur->poster([&] { promesse.set_value(forker(d, p)); });
    return futur.get();
}

AttributsSignauxPropres::AttributsSignauxPropres()
{
    if (::posix_spawnattr_init(&attributs_) != 0)
        return;
    sigset_t vide, tous;
    sigemptyset(&vide);
    sigfillset(&tous);
    pret_ = ::posix_spawnattr_setsigmask(&attributs_, &vide) == 0 &&
            ::posix_spawnattr_setsigdefault(&attributs_, &tous) == 0 &&
            ::posix_spawnattr_setflags(&attributs_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    if (!pret_)
        ::posix_spawnattr_destroy(&attributs_);
}

AttributsSignauxPropres::~AttributsSignauxPropres()
{
    if (pret_)
        ::posix_spawnattr_destroy(&attributs_);
}

std::optional<int> attendre_enfant_pendant(pid_t pid, std::chrono::milliseconds delai)
{
    using Horloge = std::chrono::steady_clock;
    const auto echeance = Horloge::now() + delai;
    auto collecter = [pid]() -> std::optional<int> {
        int statut = 0;
        pid_t r;
        do
            r = ::waitpid(pid, &statut, WNOHANG);
        while (r < 0 && errno == EINTR);
        return r == pid ? std::optional<int>(statut) : std::nullopt;
    };
    auto reste = [&] {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(echeance - Horloge::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
    };
    // A descriptor of the process becomes readable when it ends: no polling while it runs.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    std::optional<int> statut;
    while (!(statut = collecter()) && Horloge::now() < echeance) {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            (void)::poll(&p, 1, reste());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(reste(), 10)));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return statut;
}

bool pret_a_tourner(pid_t pid)
{
    const std::string taches = "/proc/" + std::to_string(pid) + "/task";
    DIR* dossier = ::opendir(taches.c_str());
    if (!dossier)
        return false;
    bool pret = false;
    while (const dirent* e = ::readdir(dossier)) {
        if (e->d_name[0] == '.')
            continue;
        // The state follows the name, which is in parentheses and may hold any byte.
        std::ifstream stat(taches + "/" + e->d_name + "/stat");
        const std::string ligne((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto fin_nom = ligne.rfind(')');
        if (fin_nom != std::string::npos && fin_nom + 2 < ligne.size() && ligne[fin_nom + 2] == 'R') {
            pret = true;
            break;
        }
    }
    ::closedir(dossier);
    return pret;
}

} // namespace zizuze::plateforme
