#include "coquille/dossiers_appli.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zizuze::coquille {

namespace {

bool home_utilisable()
{
    const char* h = std::getenv("HOME");
    return h && *h && utf8_valide(h);
}

std::optional<fs::path> dans_support(const char* nom)
{
    if (!home_utilisable())
        return std::nullopt;
    auto support = plateforme::dossier_support();
    if (!support)
        return std::nullopt;
    return *support / nom;
}

std::expected<fs::path, std::string> dossier_temporaire_nomme(const char* nom)
{
    auto prive = plateforme::dossier_temporaire_prive();
    if (!prive)
        return std::unexpected(prive.error());
    return plateforme::dossier_prive(*prive, nom);
}

bool a_octet_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

} // namespace

std::optional<fs::path> dossier_appli() { return dans_support("zizuze"); }

std::optional<fs::path> dossier_donnees_cadre() { return dans_support("com.brenza.desktop"); }

std::expected<fs::path, std::string> dossier_documents() { return dossier_temporaire_nomme("brenza-documents"); }

std::expected<fs::path, std::string> dossier_de_secours() { return dossier_temporaire_nomme("zizuze-secours"); }

bool diagnostic_actif(const fs::path& dossier)
{
    struct stat st{};
    fs::path interrupteur = dossier / "diagnostic";
    return !a_octet_nul(interrupteur) && ::stat(interrupteur.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void journal_diagnostic(std::string_view message)
{
    auto dossier = dossier_appli();
    if (!dossier || !diagnostic_actif(*dossier))
        return;
    std::error_code ec;
    fs::create_directories(*dossier, ec);
    fs::path journal = *dossier / NOM_JOURNAL_DIAGNOSTIC;
    struct stat st{};
    if (::stat(journal.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > JOURNAL_DIAGNOSTIC_MAX)
        ::unlink(journal.c_str());
    int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line, so that lines of different threads do not interleave.
    std::string ligne = fmt::format("[{}] {}\n", maintenant_s(), message);
    (void)plateforme::ecrire_tout(fd, ligne);
    ::close(fd);
}

void poser_quarantaine(const fs::path& chemin)
{
    if (a_octet_nul(chemin))
        return;
    std::string valeur = fmt::format("0081;{:x};ZIZUZE;", maintenant_s());
    ::setxattr(chemin.c_str(), ATTRIBUT_QUARANTAINE, valeur.data(), valeur.size(), 0);
}

void retirer_quarantaine(const fs::path& chemin)
{
    if (a_octet_nul(chemin))
        return;
    if (::removexattr(chemin.c_str(), ATTRIBUT_QUARANTAINE) == 0)
        return;
    int e = errno;
    // A file system without user attributes cannot hold the mark either.
    if (e == ENODATA || e == ENOTSUP)
        return;
    std::string ligne = fmt::format("[fichiers] quarantaine non retirée ({}) : {}\n",
                                    texte_depuis_octets(chemin.native()), texte_erreur_systeme(e));
    std::fputs(ligne.c_str(), stderr);
}

} // namespace zizuze::coquille
