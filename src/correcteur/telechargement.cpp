#include "correcteur/telechargement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "correcteur/contenus.hpp"
#include "correcteur/fichiers.hpp"
#include "internet/internet.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::correcteur {

namespace fs = std::filesystem;

namespace {

// The whole file; none when it does not exist. Links are not followed: the folder is ours.
std::expected<Octets, int> lire(const fs::path& chemin)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? std::expected<Octets, int>(Octets()) : std::unexpected(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(EINVAL);
    }
    Octets o;
    o.reserve(static_cast<std::size_t>(st.st_size));
    char tampon[65536];
    for (;;) {
        const ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return std::unexpected(e);
        }
        if (n == 0)
            break;
        o.insert(o.end(), tampon, tampon + n);
    }
    ::close(fd);
    return o;
}

struct Textes {
    const char* dossier;
    const char* non_ecrit;
    const char* non_range;
};

// The folder (0700, parents as needed), then the content written beside the destination
// and renamed over it in one step.
std::expected<void, std::string> ranger(const fs::path& chemin, const std::string& corps, const Textes& t)
{
    std::error_code ec;
    const fs::path dossier = chemin.parent_path();
    fs::create_directories(dossier.parent_path(), ec);
    if (::mkdir(dossier.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("{} : {}", t.dossier, coquille::texte_erreur_systeme(errno)));
    bool ecrit = false;
    auto r = plateforme::remplacer_fichier(chemin, corps, 0600, [&ecrit] {
        ecrit = true;
        return 0;
    });
    if (!r)
        return std::unexpected(
            fmt::format("{} : {}", ecrit ? t.non_range : t.non_ecrit, coquille::texte_erreur_systeme(r.error())));
    return {};
}

std::span<const std::uint8_t> vue(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

std::expected<Octets, std::string> correcteur_lire_fichier(const fs::path& chemin)
{
    auto o = lire(chemin);
    if (!o)
        return std::unexpected("fichier du correcteur illisible : " + coquille::texte_erreur_systeme(o.error()));
    return std::move(*o);
}

std::expected<Octets, std::string> synonymes_lire_fichier(const fs::path& chemin)
{
    auto o = lire(chemin);
    if (!o)
        return std::unexpected("synonymes illisibles : " + coquille::texte_erreur_systeme(o.error()));
    return std::move(*o);
}

std::expected<void, std::string> correcteur_retirer_fichier(const fs::path& chemin)
{
    if (::unlink(chemin.c_str()) != 0 && errno != ENOENT)
        return std::unexpected("fichier du correcteur non retiré : " + coquille::texte_erreur_systeme(errno));
    return {};
}

std::expected<Octets, std::string> correcteur_telecharger_fichier(const std::string& adresse, std::string_view nom,
                                                                  const fs::path& chemin)
{
    auto r = internet::internet_get(adresse, "application/octet-stream", TAILLE_MAX_TELECHARGEMENT);
    if (!r)
        return std::unexpected(r.error());
    if (r->statut != 200)
        return std::unexpected(fmt::format("HTTP {}", r->statut));
    if (auto v = verifier_fichier_correcteur(nom, vue(r->corps)); !v)
        return std::unexpected(v.error());
    if (auto e = ranger(chemin, r->corps,
                        {"dossier du correcteur", "fichier du correcteur non écrit", "fichier du correcteur non rangé"});
        !e)
        return std::unexpected(e.error());
    return Octets(r->corps.begin(), r->corps.end());
}

std::expected<Octets, std::string> synonymes_telecharger_fichier(const std::string& adresse, const fs::path& chemin)
{
    auto r = internet::internet_get(adresse, "application/json", TAILLE_MAX_TELECHARGEMENT);
    if (!r)
        return std::unexpected(r.error());
    if (r->statut != 200)
        return std::unexpected(fmt::format("HTTP {}", r->statut));
    if (!liste_synonymes_valide(vue(r->corps)))
        return std::unexpected("liste illisible");
    if (auto e = ranger(chemin, r->corps, {"dossier des synonymes", "synonymes non écrits", "synonymes non rangés"}); !e)
        return std::unexpected(e.error());
    return Octets(r->corps.begin(), r->corps.end());
}

} // namespace zizuze::correcteur
