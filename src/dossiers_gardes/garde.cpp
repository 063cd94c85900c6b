#include "dossiers_gardes/garde.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/sous_racine.hpp"

namespace zizuze::dossiers_gardes {

namespace {

using S = Erreur::Sorte;

std::optional<fs::path> dossier_etat_xdg()
{
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/')
        return fs::path(x);
    if (const char* h = std::getenv("HOME"); h && *h)
        return fs::path(h) / ".local/state";
    return std::nullopt;
}

Erreur erreur_ouverture(int e)
{
    if (e == ELOOP || e == EXDEV)
        return Erreur::de(S::interdit);
    if (e == ENOENT || e == ENOTDIR)
        return Erreur::de(S::introuvable);
    return Erreur::disque(texte_erreur_disque(e));
}

} // namespace

std::vector<fs::path> liste_interdits()
{
    std::vector<fs::path> l;
    for (const char* racine : {"/proc", "/sys", "/dev", "/run", "/boot", "/etc", "/usr", "/bin", "/sbin", "/lib",
                               "/lib32", "/lib64", "/libx32", "/opt", "/var", "/root"})
        l.push_back(chemin_canonique(racine));
    std::vector<std::optional<fs::path>> prives{plateforme::dossier_configuration(), plateforme::dossier_support(),
                                                dossier_etat_xdg(), plateforme::dossier_cache_utilisateur()};
    if (const char* h = std::getenv("HOME"); h && *h) {
        prives.emplace_back(fs::path(h) / ".ssh");
        prives.emplace_back(fs::path(h) / ".gnupg");
    }
    prives.push_back(coquille::dossier_appli());
    prives.push_back(coquille::dossier_donnees_cadre());
    for (const auto& p : prives)
        if (p && p->is_absolute())
            l.push_back(chemin_canonique(*p));
    return l;
}

fs::path chemin_canonique(const fs::path& p)
{
    if (p.empty())
        return p;
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r)
        return p;
    fs::path c(r);
    std::free(r);
    return c;
}

std::vector<std::string> composants_comparables(const fs::path& p)
{
    std::vector<std::string> c;
    for (const auto& e : p.relative_path()) {
        const auto& s = e.native();
        if (s.empty() || s == "." || s == "..")
            continue;
        c.push_back(s);
    }
    return c;
}

bool chemin_dans(const fs::path& a, const fs::path& b)
{
    const auto ca = composants_comparables(a);
    const auto cb = composants_comparables(b);
    if (cb.empty() || ca.size() < cb.size())
        return false;
    for (std::size_t i = 0; i < cb.size(); ++i)
        if (ca[i] != cb[i])
            return false;
    return true;
}

bool dans_un_interdit(const fs::path& canonique, const std::vector<fs::path>& interdits)
{
    for (const auto& d : interdits)
        if (chemin_dans(canonique, d))
            return true;
    return false;
}

Resultat<fs::path> verifier_dossier_partage(const fs::path& chemin, const std::vector<fs::path>& interdits)
{
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) != 0)
        return echec(S::introuvable);
    if (S_ISLNK(st.st_mode))
        return echec(S::interdit);
    if (!S_ISDIR(st.st_mode))
        return echec(S::dossier);
    const fs::path c = chemin_canonique(chemin);
    if (composants_comparables(c).empty() || !c.is_absolute())
        return echec(S::interdit);
    for (const auto& d : interdits)
        if (chemin_dans(c, d) || chemin_dans(d, c))
            return echec(S::interdit);
    return c;
}

Resultat<fs::path> resoudre_chemin_relatif(const fs::path& racine, const fs::path& rel,
                                                const std::vector<fs::path>& interdits)
{
    const fs::path rc = chemin_canonique(racine);
    struct stat st {};
    if (::lstat(racine.c_str(), &st) != 0)
        return echec(S::introuvable);
    if (!S_ISDIR(st.st_mode))
        return echec(S::interdit);
    // The one rule of paths from outside: "/" alone separates names, each byte else is
    // part of one (a name here is the bytes the folder holds; pages show it as text).
    const auto noms = plateforme::noms_sous_racine(rel.native());
    if (!noms)
        return echec(S::interdit);
    fs::path p = racine;
    for (const auto n : *noms) {
        p /= fs::path(std::string(n));
        if (::lstat(p.c_str(), &st) != 0)
            return echec(S::introuvable);
        if (S_ISLNK(st.st_mode) || entree_masquee(n))
            return echec(S::interdit);
    }
    const fs::path cp = chemin_canonique(p);
    if (!chemin_dans(cp, rc) || dans_un_interdit(cp, interdits))
        return echec(S::interdit);
    return p;
}

Resultat<Fd> ouvrir_sous_partage(const fs::path& racine, const fs::path& rel, int drapeaux,
                                      const std::vector<fs::path>& interdits)
{
    Fd dossier(::open(racine.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dossier)
        return std::unexpected(erreur_ouverture(errno));
    // A path-only descriptor takes no other flag (openat2 refuses them).
    const int tous = (drapeaux & O_PATH) ? drapeaux | O_CLOEXEC | O_NOFOLLOW
                                         : drapeaux | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    const int fd = plateforme::ouvrir_sous_racine(dossier.get(), rel.native(), tous);
    if (fd < 0)
        return std::unexpected(erreur_ouverture(errno));
    Fd ouvert(fd);
    if (auto v = verifier_fichier_ouvert(ouvert.get(), racine, interdits); !v)
        return std::unexpected(v.error());
    return ouvert;
}

Resultat<std::pair<Fd, struct stat>> ouvrir_fichier_regulier(const fs::path& racine, const fs::path& rel,
                                                                  const std::vector<fs::path>& interdits)
{
    auto chemin_seul = ouvrir_sous_partage(racine, rel, O_PATH, interdits);
    if (!chemin_seul)
        return std::unexpected(chemin_seul.error());
    struct stat avant {};
    if (::fstat(chemin_seul->get(), &avant) != 0)
        return std::unexpected(Erreur::disque(texte_erreur_disque(errno)));
    // A path-only open of a link names the link itself: one swapped in after the checks.
    if (S_ISLNK(avant.st_mode))
        return echec(S::interdit);
    if (!S_ISREG(avant.st_mode))
        return echec(S::dossier);
    auto fd = ouvrir_sous_partage(racine, rel, O_RDONLY, interdits);
    if (!fd)
        return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0)
        return std::unexpected(Erreur::disque(texte_erreur_disque(errno)));
    if (st.st_dev != avant.st_dev || st.st_ino != avant.st_ino)
        return echec(S::interdit);
    return std::pair{std::move(*fd), st};
}

Resultat<void> verifier_fichier_ouvert(int fd, const fs::path& racine, const std::vector<fs::path>& interdits)
{
    const std::string lien = "/proc/self/fd/" + std::to_string(fd);
    std::array<char, 4097> tampon{};
    const ssize_t n = ::readlink(lien.c_str(), tampon.data(), tampon.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= tampon.size() - 1 || tampon[0] != '/')
        return echec(S::interdit);
    const fs::path reel(std::string(tampon.data(), static_cast<std::size_t>(n)));
    if (!chemin_dans(reel, chemin_canonique(racine)) || dans_un_interdit(reel, interdits))
        return echec(S::interdit);
    return {};
}

bool est_sur_volume(const fs::path& chemin)
{
    const std::string& t = chemin.native();
    if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\')
        return true;
    for (std::string_view montage : {"/media/", "/mnt/", "/run/media/"})
        if (t.size() > montage.size() && t.starts_with(montage))
            return true;
    return false;
}

bool entree_masquee(std::string_view nom)
{
    if (nom.empty() || nom.front() == '.' || (nom.size() > 1 && nom.starts_with("~$")))
        return true;
    const std::string bas = coquille::minuscules_unicode(nom);
    for (std::string_view n : {"thumbs.db", "desktop.ini", "ntuser.dat", "$recycle.bin", "system volume information"})
        if (bas == n)
            return true;
    const auto point = bas.rfind('.');
    if (point == std::string::npos || point == 0)
        return false;
    const std::string_view ext = std::string_view(bas).substr(point + 1);
    for (std::string_view e : {"desklink", "webloc", "lnk", "url", "pif", "scf"})
        if (ext == e)
            return true;
    return false;
}

} // namespace zizuze::dossiers_gardes
