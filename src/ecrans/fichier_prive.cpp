#include "ecrans/fichier_prive.hpp"
#include "plateforme/fichier_atomique.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

namespace zizuze::ecrans {

std::string texte_erreur_systeme(int code)
{
    char tampon[256];
    const char* m = strerror_r(code, tampon, sizeof tampon);
    return fmt::format("{} (os error {})", m, code);
}

std::expected<void, std::string> ecrire_fichier_prive(const std::filesystem::path& chemin, std::string_view contenu)
{
    std::error_code ec;
    std::filesystem::create_directories(chemin.parent_path(), ec);
    if (ec)
        return std::unexpected(ec.message());
    if (auto r = plateforme::remplacer_fichier(chemin, contenu); !r)
        return std::unexpected(texte_erreur_systeme(r.error()));
    return {};
}

std::expected<std::string, ErreurLecture> lire_fichier_entier(const std::filesystem::path& chemin)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(ErreurLecture{errno, texte_erreur_systeme(errno)});
    std::string contenu;
    char tampon[65536];
    while (true) {
        const auto n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return std::unexpected(ErreurLecture{e, texte_erreur_systeme(e)});
        }
        if (n == 0)
            break;
        contenu.append(tampon, static_cast<std::size_t>(n));
        // Settings files are small; anything huge is not ours.
        if (contenu.size() > (64u << 20)) {
            ::close(fd);
            return std::unexpected(ErreurLecture{EFBIG, texte_erreur_systeme(EFBIG)});
        }
    }
    ::close(fd);
    return contenu;
}

} // namespace zizuze::ecrans
