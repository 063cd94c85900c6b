#include "musique/commandes/enfant_conversion.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "coquille/erreurs.hpp"
#include "plateforme/enfants.hpp"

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
    plateforme::DemandeEnfant demande;
    demande.arguments.push_back(programme);
    demande.arguments.insert(demande.arguments.end(), arguments.begin(), arguments.end());
    demande.flux = {plateforme::FluxEnfant::ouvrir(0, "/dev/null", O_RDONLY),
                    plateforme::FluxEnfant::dupliquer(sortie[1], 1), plateforme::FluxEnfant::dupliquer(erreurs[1], 2)};
    auto lance = plateforme::lancer_enfant(demande);
    const int r = lance ? 0 : lance.error();
    const pid_t pid = lance ? *lance : -1;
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
