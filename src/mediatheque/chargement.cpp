#include "mediatheque/chargement.hpp"
#include "plateforme/fichier_atomique.hpp"

#include "mediatheque/cle.hpp"
#include "mediatheque/journal.hpp"
#include "mediatheque/json_lire.hpp"
#include "mediatheque/outils_chemins.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::mediatheque {

namespace fs = std::filesystem;

namespace {

std::string erreur_systeme(int e) { return std::system_category().message(e); }

struct Descripteur {
    int fd = -1;
    ~Descripteur()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

enum class Lecture { lu, absent, echec };

// Reads a whole file; `erreur` gets the system's text on failure.
Lecture lire_fichier(const fs::path& chemin, std::string& contenu, std::string& erreur)
{
    Descripteur d{::open(chemin.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) // nothing there
            return Lecture::absent;
        erreur = erreur_systeme(errno);
        return Lecture::echec;
    }
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        erreur = erreur_systeme(errno);
        return Lecture::echec;
    }
    if (!S_ISREG(st.st_mode)) {
        erreur = erreur_systeme(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return Lecture::echec;
    }
    contenu.clear();
    contenu.resize(static_cast<std::size_t>(st.st_size));
    std::size_t fait = 0;
    for (;;) {
        if (fait == contenu.size())
            contenu.resize(contenu.size() + 65536); // the file may have grown
        const ssize_t n = ::read(d.fd, contenu.data() + fait, contenu.size() - fait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            erreur = erreur_systeme(errno);
            return Lecture::echec;
        }
        if (n == 0)
            break;
        fait += static_cast<std::size_t>(n);
    }
    contenu.resize(fait);
    if (!json::utf8_valide(contenu)) {
        erreur = "texte UTF-8 invalide";
        return Lecture::echec;
    }
    return Lecture::lu;
}

// Makes the folder and its missing parents, new ones with mode 0700.
std::expected<void, std::string> dossier_creer(const fs::path& dossier)
{
    fs::path courant;
    for (const fs::path& composant : dossier) {
        courant /= composant;
        if (::mkdir(courant.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(erreur_systeme(errno));
    }
    struct stat st {};
    if (::stat(dossier.c_str(), &st) != 0)
        return std::unexpected(erreur_systeme(errno));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(erreur_systeme(ENOTDIR));
    return {};
}

// Moves an unreadable settings file aside so that no later save replaces it.
bool mettre_de_cote(const fs::path& dossier, const char* nom)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char horodatage[32];
    std::strftime(horodatage, sizeof horodatage, "%Y%m%dT%H%M%SZ", &tm);
    const fs::path source = dossier / nom;
    for (int n = 1; n < 100; ++n) {
        std::string cible = fmt::format("{}.illisible-{}", nom, horodatage);
        if (n > 1)
            cible += fmt::format("-{}", n);
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (dossier / cible).c_str(), RENAME_NOREPLACE) == 0) {
            journaliser(fmt::format("médiathèque : {} mis de côté sous {}", nom, cible));
            return true;
        }
        if (errno != EEXIST) {
            journaliser(fmt::format("médiathèque : {} non mis de côté : {}", nom, erreur_systeme(errno)));
            return false;
        }
    }
    journaliser(fmt::format("médiathèque : {} non mis de côté : {}", nom, erreur_systeme(EEXIST)));
    return false;
}

} // namespace

std::expected<void, std::string> fichier_remplacer(const fs::path& dossier, const std::string& nom,
                                                   std::string_view contenu)
{
    if (auto r = dossier_creer(dossier); !r)
        return r;
    // Flushed before the rename: a crash leaves the old file or the new one, whole.
    if (auto r = plateforme::remplacer_fichier(dossier / nom, dossier / (nom + ".tmp"), contenu); !r)
        return std::unexpected(erreur_systeme(r.error()));
    return {};
}

std::expected<void, std::string> reglage_enregistrer(const std::optional<fs::path>& dossier, const Reglage& reglage)
{
    if (!dossier)
        return {};
    std::string texte;
    texte.reserve(1024);
    reglage_ecrire_json(reglage, texte);
    return fichier_remplacer(*dossier, FICHIER_REGLAGE, texte);
}

void cache_enregistrer(const std::optional<fs::path>& dossier, const EtatMediatheque& etat)
{
    if (!dossier)
        return;
    std::string texte;
    texte.reserve(128);
    cache_ecrire_json(etat.cache, texte);
    if (auto r = fichier_remplacer(*dossier, FICHIER_CACHE, texte); !r)
        journaliser(fmt::format("médiathèque : cache non enregistré : {}", r.error()));
}

void mediatheque_charger(const std::optional<fs::path>& dossier, EtatMediatheque& etat)
{
    if (etat.charge)
        return;
    etat.charge = true;

    // False when the user's settings file could not be set aside: then nothing may
    // replace it in this load.
    bool reglage_inscriptible = true;
    if (dossier) {
        std::string texte;
        std::string erreur;
        switch (lire_fichier(*dossier / FICHIER_REGLAGE, texte, erreur)) {
        case Lecture::absent: break;
        case Lecture::echec:
            journaliser(fmt::format("médiathèque : {} : {}", FICHIER_REGLAGE, erreur));
            reglage_inscriptible = mettre_de_cote(*dossier, FICHIER_REGLAGE);
            break;
        case Lecture::lu:
            if (auto r = reglage_lire_json(texte)) {
                etat.reglage = std::move(*r);
            } else {
                journaliser(fmt::format("médiathèque : {} illisible : {}", FICHIER_REGLAGE, r.error()));
                reglage_inscriptible = mettre_de_cote(*dossier, FICHIER_REGLAGE);
            }
            break;
        }

        switch (lire_fichier(*dossier / FICHIER_CACHE, texte, erreur)) {
        case Lecture::absent: break;
        case Lecture::echec: journaliser(fmt::format("médiathèque : {} : {}", FICHIER_CACHE, erreur)); break;
        case Lecture::lu:
            if (auto r = cache_lire_json(texte))
                etat.cache = std::move(*r);
            else
                journaliser(fmt::format("médiathèque : {} illisible, tout sera relu : {}", FICHIER_CACHE, r.error()));
            break;
        }
    }

    if (auto cle = cle_depuis_base64(etat.reglage.cle)) {
        std::memset(cle->data(), 0, cle->size());
    } else if (auto nouvelle = cle_nouvelle(); !nouvelle) {
        journaliser(fmt::format("médiathèque : clé impossible : {}", nouvelle.error()));
    } else {
        etat.reglage.cle = cle_en_texte(*nouvelle);
        std::memset(nouvelle->data(), 0, nouvelle->size());
        if (!reglage_inscriptible)
            journaliser("médiathèque : clé non enregistrée : l'ancien fichier de réglages n'a pas pu être mis de côté");
        else if (auto r = reglage_enregistrer(dossier, etat.reglage); !r)
            journaliser(fmt::format("médiathèque : clé non enregistrée : {}", r.error()));
    }

    etat.outils = outils_chemins(dossier);
}

} // namespace zizuze::mediatheque
