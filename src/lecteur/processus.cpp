#include "lecteur/processus.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "plateforme/enfants.hpp"

namespace zizuze::lecteur {

Processus::Processus(Processus&& autre) noexcept
    : sortie(std::exchange(autre.sortie, -1)), erreurs(std::exchange(autre.erreurs, -1)),
      pid_(std::exchange(autre.pid_, -1))
{
}

Processus& Processus::operator=(Processus&& autre) noexcept
{
    if (this != &autre) {
        if (pid_ > 0) {
            (void)tuer();
            attendre();
        }
        pid_ = std::exchange(autre.pid_, -1);
        sortie = std::exchange(autre.sortie, -1);
        erreurs = std::exchange(autre.erreurs, -1);
    }
    return *this;
}

Processus::~Processus()
{
    if (pid_ > 0) {
        (void)tuer();
        attendre();
    }
}

std::expected<Processus, std::string> Processus::lancer(const std::filesystem::path& programme,
                                                        const std::vector<std::string>& arguments, Flux sortie,
                                                        Flux erreurs, Priorite priorite)
{
    int tuyau_sortie[2] = {-1, -1};
    int tuyau_erreurs[2] = {-1, -1};
    auto fermer = [](int (&t)[2]) {
        for (int& fd : t)
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
    };
    if (sortie == Flux::tuyau && ::pipe2(tuyau_sortie, O_CLOEXEC) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    // A larger pipe lets a copying ffmpeg write in big strides instead of waking us every 64 KiB.
    if (sortie == Flux::tuyau)
        (void)::fcntl(tuyau_sortie[0], F_SETPIPE_SZ, 1 << 20);
    if (erreurs == Flux::tuyau && ::pipe2(tuyau_erreurs, O_CLOEXEC) != 0) {
        int e = errno;
        fermer(tuyau_sortie);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }

    // Own process group for the time limits; the child dies with the program.
    plateforme::DemandeEnfant demande;
    demande.arguments.push_back(programme.string());
    demande.arguments.insert(demande.arguments.end(), arguments.begin(), arguments.end());
    demande.groupe_propre = true;
    demande.arriere_plan = priorite == Priorite::arriere_plan;
    demande.flux.push_back(plateforme::FluxEnfant::ouvrir(STDIN_FILENO, "/dev/null", O_RDONLY));
    if (sortie == Flux::tuyau)
        demande.flux.push_back(plateforme::FluxEnfant::dupliquer(tuyau_sortie[1], STDOUT_FILENO));
    else
        demande.flux.push_back(plateforme::FluxEnfant::ouvrir(STDOUT_FILENO, "/dev/null", O_WRONLY));
    if (erreurs == Flux::tuyau)
        demande.flux.push_back(plateforme::FluxEnfant::dupliquer(tuyau_erreurs[1], STDERR_FILENO));
    else
        demande.flux.push_back(plateforme::FluxEnfant::ouvrir(STDERR_FILENO, "/dev/null", O_WRONLY));
    auto lance = plateforme::lancer_enfant(demande);
    const int e = lance ? 0 : lance.error();
    const pid_t pid = lance ? *lance : -1;
    if (tuyau_sortie[1] >= 0)
        ::close(std::exchange(tuyau_sortie[1], -1));
    if (tuyau_erreurs[1] >= 0)
        ::close(std::exchange(tuyau_erreurs[1], -1));
    if (e != 0) {
        fermer(tuyau_sortie);
        fermer(tuyau_erreurs);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    Processus p;
    p.pid_ = pid;
    p.sortie = tuyau_sortie[0];
    p.erreurs = tuyau_erreurs[0];
    return p;
}

std::expected<std::optional<int>, std::string> Processus::essayer_attendre()
{
    if (pid_ <= 0)
        return std::unexpected(std::string("aucun processus"));
    int statut = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &statut, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    if (r == 0)
        return std::optional<int>();
    pid_ = -1;
    return std::optional<int>(statut);
}

std::expected<void, std::string> Processus::tuer()
{
    if (pid_ <= 0)
        return {};
    if (::kill(-pid_, SIGKILL) != 0 && ::kill(pid_, SIGKILL) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    return {};
}

int Processus::attendre()
{
    if (pid_ <= 0)
        return -1;
    int statut = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &statut, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r < 0 ? -1 : statut;
}

std::string texte_statut_enfant(int statut)
{
    if (WIFEXITED(statut))
        return fmt::format("exit status: {}", WEXITSTATUS(statut));
    if (WIFSIGNALED(statut)) {
        const char* nom = sigabbrev_np(WTERMSIG(statut));
        return fmt::format("signal: {} (SIG{})", WTERMSIG(statut), nom ? nom : "?");
    }
    return fmt::format("statut {}", statut);
}

} // namespace zizuze::lecteur
