#include "fichiers/copie_de_secours.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "fichiers/noms.hpp"
#include "fichiers/temporaires_perimes.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

// The process's file mode mask, read without changing it (umask() would, for every thread).
unsigned masque_courant()
{
    std::ifstream f("/proc/self/status");
    std::string ligne;
    while (std::getline(f, ligne))
        if (ligne.starts_with("Umask:"))
            try {
                return static_cast<unsigned>(std::stoul(ligne.substr(6), nullptr, 8)) & 0777u;
            } catch (const std::exception&) {
                break;
            }
    return 022;
}

// Links are followed to the file they name, so that the link stays and its file gets the new
// content; a link that names nothing yet gives the path it would create. Past 40 links (a
// loop) the path is kept and the rename replaces the link itself.
fs::path fichier_vise(const fs::path& cible)
{
    fs::path p = cible;
    for (int n = 0; n < 40; ++n) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return p;
        fs::path lien = fs::read_symlink(p, ec);
        if (ec)
            return p;
        p = lien.is_absolute() ? lien : p.parent_path() / lien;
    }
    return cible;
}

// Copies the file into the backup folder under a name of its own: created exclusively,
// never through a link, never over another copy (a name already there makes another be
// drawn). Answers the copy's path, or the errno value.
std::expected<fs::path, int> mettre_de_cote(const fs::path& source, const fs::path& secours, const std::string& nom)
{
    const int entree = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (entree < 0)
        return std::unexpected(errno);
    struct stat st{};
    if (::fstat(entree, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(entree);
        return std::unexpected(e);
    }
    int sortie = -1;
    fs::path copie;
    for (int essai = 0; essai < 8 && sortie < 0; ++essai) {
        copie = secours / (coquille::jeton_hasard().substr(0, 8) + "-" + raccourcir_nom_octets(nom, 255 - 9));
        sortie = ::open(copie.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (sortie < 0 && errno != EEXIST)
            break;
    }
    if (sortie < 0) {
        const int e = errno;
        ::close(entree);
        return std::unexpected(e);
    }
    int e = 0;
    char tampon[65536];
    for (;;) {
        const ssize_t n = ::read(entree, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            e = errno;
            break;
        }
        if (n == 0)
            break;
        if ((e = plateforme::ecrire_tout(sortie, std::string_view(tampon, static_cast<std::size_t>(n)))) != 0)
            break;
    }
    ::close(entree);
    if (::close(sortie) != 0 && e == 0)
        e = errno;
    if (e != 0) {
        ::unlink(copie.c_str());
        return std::unexpected(e);
    }
    return copie;
}

// The saves of this process under way, by document: a save closes its temporary file
// before it copies the old file away, so a second save of the same document must not take
// that file for a leftover.
class SauvegardeEnCours {
public:
    explicit SauvegardeEnCours(const fs::path& cible) : cible_(cible.native())
    {
        std::lock_guard g(verrou());
        seule_ = en_cours()[cible_]++ == 0;
    }
    ~SauvegardeEnCours()
    {
        std::lock_guard g(verrou());
        if (--en_cours()[cible_] == 0)
            en_cours().erase(cible_);
    }
    SauvegardeEnCours(const SauvegardeEnCours&) = delete;
    SauvegardeEnCours& operator=(const SauvegardeEnCours&) = delete;
    bool seule() const { return seule_; }

private:
    static std::mutex& verrou()
    {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, int>& en_cours()
    {
        static std::map<std::string, int> t;
        return t;
    }
    std::string cible_;
    bool seule_ = false;
};

} // namespace

std::expected<fs::path, std::string> dossier_de_secours()
{
    // On disk beside the user's other files: the runtime folder is a small RAM-backed file
    // system, and a copy as large as the document must fit. Without a home, the private
    // temporary folder.
    auto cache = plateforme::dossier_cache_utilisateur();
    if (!cache)
        return coquille::dossier_de_secours();
    if (auto r = plateforme::creer_dossiers_prives(*cache); !r)
        return std::unexpected("dossier de secours non créé (" + cache->string() +
                               ") : " + coquille::texte_erreur_systeme(r.error()));
    return plateforme::dossier_prive(*cache, "zizuze-secours");
}

std::string texte_erreur_ecriture(int erreur)
{
    if (erreur == EACCES || erreur == EPERM)
        return "accès refusé : ce dossier ou ce fichier n’accepte pas d’écriture de ton compte. Vérifie son "
               "propriétaire et ses droits (ls -l), ou enregistre ailleurs, puis réessaie.";
    return coquille::texte_erreur_systeme(erreur);
}

std::expected<void, std::string> copie_de_secours(const fs::path& donne, std::span<const std::uint8_t> octets,
                                                  const fs::path& secours)
{
    if (!donne.has_parent_path() || !donne.has_filename())
        return std::unexpected("chemin sans dossier");
    const fs::path cible = fichier_vise(donne);
    const std::string nom = coquille::nom_de_fichier_ou(cible, "document.pdf");
    const SauvegardeEnCours sauvegarde(cible);
    if (sauvegarde.seule())
        (void)retirer_temporaires_perimes(cible);
    // A replaced file keeps its permissions and, where the system allows it, its owner.
    unsigned droits = 0666u & ~masque_courant();
    std::optional<std::pair<unsigned, unsigned>> proprietaire;
    if (struct stat st{}; ::stat(cible.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        droits = st.st_mode & 0777u; // no set-id bit carried over to new content
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            proprietaire = std::pair<unsigned, unsigned>(st.st_uid, st.st_gid);
    }
    std::optional<fs::path> copie;
    std::string echec_copie;
    // Runs once the new content is flushed beside the target: the old file is copied away
    // just before it is replaced.
    auto avant_renommage = [&]() -> int {
        struct stat st{};
        if (::stat(cible.c_str(), &st) != 0)
            return 0;
        std::error_code ec;
        fs::create_directories(secours, ec);
        auto c = mettre_de_cote(cible, secours, nom);
        if (!c) {
            echec_copie = "copie de secours impossible : " + coquille::texte_erreur_systeme(c.error());
            return c.error();
        }
        copie = std::move(*c);
        return 0;
    };
    std::string_view contenu(reinterpret_cast<const char*>(octets.data()), octets.size());
    auto r = plateforme::remplacer_fichier(cible, contenu, droits, avant_renommage, proprietaire);
    if (copie) {
        std::error_code ec;
        fs::remove(*copie, ec);
    }
    if (!r)
        return std::unexpected(!echec_copie.empty() ? echec_copie : texte_erreur_ecriture(r.error()));
    return {};
}

} // namespace zizuze::fichiers
