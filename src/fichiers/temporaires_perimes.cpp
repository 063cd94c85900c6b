#include "fichiers/temporaires_perimes.hpp"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

// The safe write names its temporary file ".~" + the name cut to 239 bytes + "." + six
// characters drawn by mkostemps + ".zizuze".
constexpr std::size_t NOM_MAX = 239;
constexpr std::string_view SUFFIXE = ".zizuze";

bool temporaire_du_document(std::string_view entree, std::string_view nom)
{
    const std::string debut = ".~" + std::string(nom) + ".";
    if (entree.size() != debut.size() + 6 + SUFFIXE.size() || !entree.starts_with(debut) || !entree.ends_with(SUFFIXE))
        return false;
    for (char c : entree.substr(debut.size(), 6))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

using Identite = std::pair<dev_t, ino_t>;

// The files open in the processes this user may look at.
std::set<Identite> fichiers_ouverts(const std::set<Identite>& cherches)
{
    std::set<Identite> trouves;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return cherches; // unknown: every candidate counts as open
    while (dirent* p = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(p->d_name[0])))
            continue;
        const std::string dossier = std::string("/proc/") + p->d_name + "/fd";
        DIR* fd = ::opendir(dossier.c_str());
        if (!fd)
            continue;
        while (dirent* f = ::readdir(fd)) {
            struct stat st{};
            if (f->d_name[0] == '.' || ::stat((dossier + "/" + f->d_name).c_str(), &st) != 0)
                continue;
            if (cherches.contains({st.st_dev, st.st_ino}))
                trouves.insert({st.st_dev, st.st_ino});
        }
        ::closedir(fd);
    }
    ::closedir(proc);
    return trouves;
}

} // namespace

std::size_t retirer_temporaires_perimes(const fs::path& document)
{
    const fs::path dossier = document.has_parent_path() ? document.parent_path() : fs::path(".");
    std::string nom = document.filename().string();
    if (nom.empty())
        return 0;
    if (nom.size() > NOM_MAX)
        nom.resize(NOM_MAX);
    const int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return 0;
    DIR* liste = ::fdopendir(d);
    if (!liste) {
        ::close(d);
        return 0;
    }
    std::vector<std::pair<std::string, Identite>> candidats;
    std::set<Identite> identites;
    while (dirent* e = ::readdir(liste)) {
        if (!temporaire_du_document(e->d_name, nom))
            continue;
        struct stat st{};
        // Never through a link, never someone else's file.
        if (::fstatat(d, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        candidats.push_back({e->d_name, {st.st_dev, st.st_ino}});
        identites.insert({st.st_dev, st.st_ino});
    }
    std::size_t retires = 0;
    if (!candidats.empty()) {
        const auto ouverts = fichiers_ouverts(identites);
        for (const auto& [entree, id] : candidats) {
            if (ouverts.contains(id))
                continue;
            if (::unlinkat(d, entree.c_str(), 0) == 0)
                ++retires;
            else
                fmt::print(stderr, "enregistrement : copie temporaire périmée non effacée ({}) : {}\n", entree,
                           coquille::texte_erreur_systeme(errno));
        }
    }
    ::closedir(liste);
    return retires;
}

} // namespace zizuze::fichiers
