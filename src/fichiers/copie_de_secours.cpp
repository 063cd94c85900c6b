#include "fichiers/copie_de_secours.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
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

} // namespace

std::expected<fs::path, std::string> dossier_de_secours()
{
    return coquille::dossier_de_secours();
}

std::string texte_erreur_ecriture(int erreur)
{
    if (erreur == EACCES || erreur == EPERM)
        return "macOS refuse l’accès à ce dossier : autorise ZIZUZE dans Réglages Système › Confidentialité et "
               "sécurité › Fichiers et dossiers, puis réessaie.";
    return coquille::texte_erreur_systeme(erreur);
}

std::expected<void, std::string> copie_de_secours(const fs::path& cible, std::span<const std::uint8_t> octets,
                                                  const fs::path& secours)
{
    if (!cible.has_parent_path() || !cible.has_filename())
        return std::unexpected("chemin sans dossier");
    const std::string nom = coquille::nom_de_fichier_ou(cible, "document.pdf");
    std::optional<fs::path> copie;
    std::string echec_copie;
    // Runs once the new content is flushed beside the target: the old file is copied away
    // just before it is replaced.
    auto mettre_de_cote = [&]() -> int {
        struct stat st{};
        if (::stat(cible.c_str(), &st) != 0)
            return 0;
        std::error_code ec;
        fs::create_directories(secours, ec);
        fs::path c = secours / (coquille::jeton_hasard().substr(0, 8) + "-" + nom);
        fs::copy_file(cible, c, fs::copy_options::none, ec);
        if (ec) {
            echec_copie = "copie de secours impossible : " + coquille::texte_erreur(ec);
            fs::remove(c, ec);
            return -1;
        }
        copie = std::move(c);
        return 0;
    };
    std::string_view contenu(reinterpret_cast<const char*>(octets.data()), octets.size());
    auto r = plateforme::remplacer_fichier(cible, contenu, 0666u & ~masque_courant(), mettre_de_cote);
    if (copie) {
        std::error_code ec;
        fs::remove(*copie, ec);
    }
    if (!r)
        return std::unexpected(!echec_copie.empty() ? echec_copie : texte_erreur_ecriture(r.error()));
    return {};
}

} // namespace zizuze::fichiers
