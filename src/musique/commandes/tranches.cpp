#include "musique/commandes/tranches.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "musique/commandes/erreurs_envoi.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

std::expected<TrancheEcrite, std::string> ecrire_tranche(const std::filesystem::path& partiel, std::uint64_t debut,
                                                         std::span<const std::uint8_t> octets, std::uint64_t total,
                                                         std::string_view journal)
{
    int fd = -1;
    if (debut == 0) {
        fd = ::open(partiel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
    } else {
        auto ouvert = [&]() -> std::expected<int, std::error_code> {
            int f = ::open(partiel.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
            if (f < 0)
                return std::unexpected(std::error_code(errno, std::generic_category()));
            return f;
        }();
        auto o = tranche_sans_debut(std::move(ouvert));
        if (!o)
            return std::unexpected(o.error());
        fd = *o;
        auto taille = musique_erreur_texte([&]() -> std::expected<std::uint64_t, std::error_code> {
            struct stat st{};
            if (::fstat(fd, &st) != 0)
                return std::unexpected(std::error_code(errno, std::generic_category()));
            return static_cast<std::uint64_t>(st.st_size);
        }());
        if (!taille) {
            ::close(fd);
            return std::unexpected(taille.error());
        }
        if (*taille != debut) {
            ::close(fd);
            if (::unlink(partiel.c_str()) != 0)
                fmt::print(stderr, "{}\n", fmt::format(fmt::runtime(journal), coquille::texte_erreur_systeme(errno)));
            return std::unexpected(std::string("tranche hors d'ordre"));
        }
    }
    if (int e = plateforme::ecrire_tout(fd, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()))) {
        ::close(fd);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    if (debut + octets.size() < total) {
        if (::close(fd) != 0)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
        return TrancheEcrite{false};
    }
    int s = ::fsync(fd);
    int e = errno;
    ::close(fd);
    if (s != 0)
        return std::unexpected(coquille::texte_erreur_systeme(e));
    return TrancheEcrite{true};
}

} // namespace zizuze::musique
