#include "plateforme/mise_de_cote.hpp"

#include "plateforme/lecture_fichier.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::plateforme {

namespace fs = std::filesystem;

namespace {

// Never destroyed, as every hook table: a file may be set aside while the process ends.
std::mutex& verrou = *new std::mutex;
// Optional: until one is installed (or with none), the notices wait in `en_attente`.
std::function<void(const FichierMisDeCote&)>& avis_installe = *new std::function<void(const FichierMisDeCote&)>;
std::vector<FichierMisDeCote>& en_attente = *new std::vector<FichierMisDeCote>;

// Renames without replacing; where the file system lacks that rename (NFS, FUSE), a hard
// link and an unlink do the same.
int renommer_sans_remplacer(const fs::path& source, const fs::path& cible)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, cible.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(source.c_str(), cible.c_str()) != 0)
        return errno;
    (void)::unlink(source.c_str());
    return 0;
}

// One write per line, so that the lines of several threads never interleave.
void journal(const std::string& ligne)
{
    const std::string l = ligne + "\n";
    (void)!::write(STDERR_FILENO, l.data(), l.size());
}

} // namespace

std::expected<fs::path, std::string> mettre_de_cote(const fs::path& chemin, std::string_view qui,
                                                   std::string_view cause)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y%m%dT%H%M%SZ", &tm);
    const std::string nom = chemin.filename().string();
    int e = EEXIST;
    fs::path cote;
    for (int n = 1; n < 100 && e == EEXIST; ++n) {
        std::string nom_cote = nom + ".illisible-" + date;
        if (n > 1)
            nom_cote.append(1, '-').append(std::to_string(n));
        cote = chemin.parent_path() / nom_cote;
        e = renommer_sans_remplacer(chemin, cote);
    }
    if (e != 0) {
        const std::string raison = std::strerror(e);
        journal(std::string(qui) + " : " + nom + " non mis de côté : " + raison + " (" + std::string(cause) + ")");
        return std::unexpected(nom + " illisible n'a pas pu être mis de côté : " + raison);
    }
    journal(std::string(qui) + " : " + nom + " mis de côté sous " + cote.filename().string() + " (" +
            std::string(cause) + ")");
    FichierMisDeCote m{chemin, cote, std::string(cause)};
    std::function<void(const FichierMisDeCote&)> avis;
    {
        std::lock_guard l(verrou);
        if (avis_installe)
            avis = avis_installe;
        else
            en_attente.push_back(m);
    }
    if (avis)
        avis(m);
    return cote;
}

std::optional<std::string> lire_ou_mettre_de_cote(
    const fs::path& chemin, std::string_view qui,
    const std::function<std::optional<std::string>(std::string_view texte)>& abime)
{
    auto texte = lire_fichier(chemin);
    if (!texte)
        return std::nullopt;
    if (auto cause = abime(*texte)) {
        (void)mettre_de_cote(chemin, qui, *cause);
        return std::nullopt;
    }
    return texte;
}

std::optional<std::string> objet_json_abime(std::string_view texte, nlohmann::json& objet)
{
    objet = nlohmann::json::parse(texte, nullptr, false);
    if (objet.is_discarded())
        return "pas du JSON";
    if (!objet.is_object())
        return "pas un objet JSON";
    return std::nullopt;
}

void installer_avis_mise_de_cote(std::function<void(const FichierMisDeCote&)> avis)
{
    std::vector<FichierMisDeCote> avant;
    {
        std::lock_guard l(verrou);
        avis_installe = avis;
        if (avis)
            avant.swap(en_attente);
    }
    for (const auto& m : avant)
        avis(m);
}

} // namespace zizuze::plateforme
