#include "plateforme/fichier_atomique.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::plateforme {

namespace {

int fermer(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}

int flush(int fd)
{
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

} // namespace

std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_,
                                           const std::filesystem::path& temporaire, std::string_view contenu)
{
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(errno);
    // A stale temporary file keeps its old mode through O_TRUNC.
    if (::fchmod(fd, 0600) != 0) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(e);
    }
    std::size_t ecrit = 0;
    while (ecrit < contenu.size()) {
        const ssize_t n = ::write(fd, contenu.data() + ecrit, contenu.size() - ecrit);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return std::unexpected(e);
        }
        ecrit += static_cast<std::size_t>(n);
    }
    if (const int e = flush(fd)) {
        ::close(fd);
        return std::unexpected(e);
    }
    if (const int e = fermer(fd))
        return std::unexpected(e);
    if (::rename(temporaire.c_str(), final_.c_str()) != 0)
        return std::unexpected(errno);
    const auto dossier = final_.has_parent_path() ? final_.parent_path() : std::filesystem::path(".");
    const int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return std::unexpected(errno);
    const int e = flush(d);
    ::close(d);
    if (e)
        return std::unexpected(e);
    return {};
}

} // namespace zizuze::plateforme
