#include "fichiers/lecture.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "coquille/erreurs.hpp"
#include "fichiers/emballage.hpp"

namespace zizuze::fichiers {

std::expected<struct stat, std::string> metadonnees(const std::filesystem::path& chemin)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    return st;
}

std::expected<std::vector<std::uint8_t>, std::string> lire_octets(const std::filesystem::path& chemin,
                                                                  std::uint64_t maximum)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    std::vector<std::uint8_t> octets;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= maximum)
        octets.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t tampon[65536];
    for (;;) {
        const ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return std::unexpected(coquille::texte_erreur_systeme(e));
        }
        if (n == 0)
            break;
        if (octets.size() + static_cast<std::size_t>(n) > maximum) {
            ::close(fd);
            return std::unexpected(texte_taille_refusee(octets.size() + static_cast<std::size_t>(n)));
        }
        octets.insert(octets.end(), tampon, tampon + n);
    }
    ::close(fd);
    return octets;
}

} // namespace zizuze::fichiers
