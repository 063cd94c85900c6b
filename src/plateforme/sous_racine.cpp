#include "plateforme/sous_racine.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zizuze::plateforme {

namespace {

// Closes on every way out.
struct Ferme {
    int fd = -1;
    ~Ferme()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Where the kernel has no openat2 (older than 5.6, or a filter refuses it): one name at a
// time, each folder opened without following a link.
int ouvrir_pas_a_pas(int racine, const std::vector<std::string_view>& noms, int drapeaux)
{
    if (noms.empty())
        return ::openat(racine, ".", drapeaux | O_CLOEXEC);
    Ferme courant{::fcntl(racine, F_DUPFD_CLOEXEC, 0)};
    if (courant.fd < 0)
        return -1;
    for (std::size_t i = 0; i + 1 < noms.size(); ++i) {
        const std::string nom(noms[i]);
        Ferme suivant{::openat(courant.fd, nom.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
        if (suivant.fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(suivant.fd, &st) != 0)
            return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            return -1;
        }
        std::swap(courant.fd, suivant.fd);
    }
    const std::string dernier(noms.back());
    return ::openat(courant.fd, dernier.c_str(), drapeaux | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::optional<std::vector<std::string_view>> noms_sous_racine(std::string_view relatif)
{
    std::vector<std::string_view> noms;
    if (relatif.empty())
        return noms;
    if (relatif.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::size_t debut = 0;
    for (;;) {
        const auto fin = relatif.find('/', debut);
        const auto nom = relatif.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);
        if (nom.empty() || nom == "." || nom == "..")
            return std::nullopt;
        noms.push_back(nom);
        if (fin == std::string_view::npos)
            return noms;
        debut = fin + 1;
    }
}

int ouvrir_sous_racine(int racine, std::string_view relatif, int drapeaux)
{
    const auto noms = noms_sous_racine(relatif);
    if (!noms) {
        errno = EXDEV;
        return -1;
    }
    const std::string chemin = noms->empty() ? std::string(".") : std::string(relatif);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(drapeaux | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, racine, chemin.c_str(), &how, sizeof how);
    if (fd >= 0)
        return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM)
        return -1;
    return ouvrir_pas_a_pas(racine, *noms, drapeaux);
}

} // namespace zizuze::plateforme
