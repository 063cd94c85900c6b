#include "mediatheque/enregistrements/chargement.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"
#include "outils_media/chemins.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <mutex>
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

// Far beyond any library's files; a bigger one is not ours to load or to replace.
constexpr std::uint64_t taille_max = std::uint64_t(512) << 20;

// `illisible`: the bytes are there but are no text (bad content). `echec`: the file could
// not be read (system error, or a size we refuse); it may be fine and must stay as it is.
enum class Lecture { lu, absent, illisible, echec };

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
    auto trop_gros = [&](std::uint64_t taille) {
        erreur = fmt::format("taille refusée : {} octets", taille);
        contenu.clear();
        return Lecture::echec;
    };
    if (static_cast<std::uint64_t>(st.st_size) > taille_max)
        return trop_gros(static_cast<std::uint64_t>(st.st_size));
    contenu.clear();
    contenu.resize(static_cast<std::size_t>(st.st_size));
    std::size_t fait = 0;
    for (;;) {
        if (fait == contenu.size()) {
            if (fait > taille_max)
                return trop_gros(fait);
            contenu.resize(contenu.size() + 65536); // the file may have grown
        }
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
        return Lecture::illisible;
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

// Files that could not be read in this run and must not be replaced before the next one,
// with the reason a save answers. Process-wide: a save gets only the data folder.
std::mutex verrou_gardes;
std::map<fs::path, std::string>& fichiers_gardes()
{
    static std::map<fs::path, std::string> m;
    return m;
}

void garder(const fs::path& dossier, const char* nom, const std::string& raison)
{
    std::lock_guard g(verrou_gardes);
    fichiers_gardes().emplace((dossier / nom).lexically_normal(), raison);
}

std::optional<std::string> raison_garde(const fs::path& dossier, const char* nom)
{
    std::lock_guard g(verrou_gardes);
    auto it = fichiers_gardes().find((dossier / nom).lexically_normal());
    if (it == fichiers_gardes().end())
        return std::nullopt;
    return it->second;
}

std::string raison_illisible(const char* nom)
{
    return fmt::format("{} n'a pas pu être lu : il est gardé tel quel jusqu'au prochain lancement", nom);
}

// Moves an unreadable settings file aside so that no later save replaces it.
bool mettre_de_cote(const fs::path& dossier, const char* nom)
{
    return plateforme::mettre_de_cote(dossier / nom, "médiathèque", "illisible").has_value();
}

} // namespace

std::expected<void, std::string> fichier_remplacer(const fs::path& dossier, const std::string& nom,
                                                   std::string_view contenu)
{
    if (auto r = dossier_creer(dossier); !r)
        return r;
    // Flushed before the rename: a crash leaves the old file or the new one, whole.
    if (auto r = plateforme::remplacer_fichier(dossier / nom, contenu); !r)
        return std::unexpected(erreur_systeme(r.error()));
    return {};
}

std::expected<void, std::string> reglage_enregistrer(const std::optional<fs::path>& dossier, const Reglage& reglage)
{
    if (!dossier)
        return {};
    if (auto raison = raison_garde(*dossier, FICHIER_REGLAGE))
        return std::unexpected(std::move(*raison));
    std::string texte;
    texte.reserve(1024);
    reglage_ecrire_json(reglage, texte);
    return fichier_remplacer(*dossier, FICHIER_REGLAGE, texte);
}

void cache_enregistrer(const std::optional<fs::path>& dossier, const EtatMediatheque& etat)
{
    if (!dossier)
        return;
    if (auto raison = raison_garde(*dossier, FICHIER_CACHE)) {
        journaliser(fmt::format("médiathèque : cache non enregistré : {}", *raison));
        return;
    }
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

    if (dossier) {
        // The user's settings (and the key behind every media identifier) cannot be
        // learned again. A file whose content is bad is set aside and the run goes on with
        // defaults; one that could not be read may be fine: it stays, and neither it nor the
        // cache (whose identifiers come from its key) is replaced in this run.
        auto garder_reglage = [&] {
            const std::string raison = raison_illisible(FICHIER_REGLAGE);
            garder(*dossier, FICHIER_REGLAGE, raison);
            garder(*dossier, FICHIER_CACHE, raison);
        };
        std::string texte;
        std::string erreur;
        switch (lire_fichier(*dossier / FICHIER_REGLAGE, texte, erreur)) {
        case Lecture::absent: break;
        case Lecture::echec:
            journaliser(fmt::format("médiathèque : {} : {}", FICHIER_REGLAGE, erreur));
            garder_reglage();
            break;
        case Lecture::illisible:
            journaliser(fmt::format("médiathèque : {} : {}", FICHIER_REGLAGE, erreur));
            if (!mettre_de_cote(*dossier, FICHIER_REGLAGE))
                garder_reglage();
            break;
        case Lecture::lu:
            if (auto r = reglage_lire_json(texte)) {
                etat.reglage = std::move(*r);
            } else {
                journaliser(fmt::format("médiathèque : {} illisible : {}", FICHIER_REGLAGE, r.error()));
                if (!mettre_de_cote(*dossier, FICHIER_REGLAGE))
                    garder_reglage();
            }
            break;
        }

        switch (lire_fichier(*dossier / FICHIER_CACHE, texte, erreur)) {
        case Lecture::absent: break;
        case Lecture::echec:
            journaliser(fmt::format("médiathèque : {} : {}", FICHIER_CACHE, erreur));
            garder(*dossier, FICHIER_CACHE, raison_illisible(FICHIER_CACHE));
            break;
        case Lecture::illisible: journaliser(fmt::format("médiathèque : {} : {}", FICHIER_CACHE, erreur)); break;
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
        if (auto r = reglage_enregistrer(dossier, etat.reglage); !r)
            journaliser(fmt::format("médiathèque : clé non enregistrée : {}", r.error()));
    }

    etat.outils = outils_media::outils_chemins(dossier);
}

} // namespace zizuze::mediatheque
