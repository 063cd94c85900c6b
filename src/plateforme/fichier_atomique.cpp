#include "plateforme/fichier_atomique.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::plateforme {

namespace {

int flush(int fd)
{
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

constexpr std::string_view SUFFIXE = ".zizuze";
// ".~" + name + ".XXXXXX" + suffix must stay within a file name's 255 bytes.
constexpr std::size_t NOM_MAX = 255 - 2 - 7 - SUFFIXE.size();

} // namespace

int ecrire_tout(int fd, std::string_view contenu)
{
    while (!contenu.empty()) {
        const ssize_t n = ::write(fd, contenu.data(), contenu.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        contenu.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_, std::string_view contenu)
{
    return remplacer_fichier(final_, contenu, 0600, {});
}

bool remplacer_fichier_ou_signaler(const std::filesystem::path& final_, std::string_view contenu)
{
    auto r = remplacer_fichier(final_, contenu);
    if (!r)
        std::fprintf(stderr, "écriture de %s impossible, l'ancien fichier est gardé : %s\n", final_.c_str(),
                     std::strerror(r.error()));
    return r.has_value();
}

std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_, std::string_view contenu,
                                           unsigned droits, const std::function<int()>& avant_renommage,
                                           std::optional<std::pair<unsigned, unsigned>> proprietaire)
{
    const auto dossier = final_.has_parent_path() ? final_.parent_path() : std::filesystem::path(".");
    std::string nom = final_.filename().string();
    if (nom.size() > NOM_MAX)
        nom.resize(NOM_MAX);
    std::string temporaire = (dossier / (".~" + nom + ".XXXXXX" + std::string(SUFFIXE))).string();
    // Created exclusively: a file or a link already there only makes another name be tried.
    const int fd = ::mkostemps(temporaire.data(), static_cast<int>(SUFFIXE.size()), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::unexpected(errno);
    // Owner first: a change of owner clears the set-id bits that the mode may then restore.
    if (proprietaire && ::fchown(fd, proprietaire->first, proprietaire->second) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), proprietaire->second);
    int e = droits == 0600 || ::fchmod(fd, static_cast<mode_t>(droits)) == 0 ? 0 : errno;
    if (e == 0)
        e = ecrire_tout(fd, contenu);
    if (e == 0)
        e = flush(fd);
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0 && avant_renommage)
        e = avant_renommage();
    if (e == 0 && ::rename(temporaire.c_str(), final_.c_str()) != 0)
        e = errno;
    if (e != 0) {
        ::unlink(temporaire.c_str());
        return std::unexpected(e);
    }
    // The new content is in place; only its durability across a power loss is in doubt.
    const int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int ed = d < 0 ? errno : flush(d);
    if (d >= 0)
        ::close(d);
    if (ed != 0)
        std::fprintf(stderr, "dossier non synchronisé après écriture (%s) : %s\n", dossier.c_str(), std::strerror(ed));
    return {};
}

} // namespace zizuze::plateforme
