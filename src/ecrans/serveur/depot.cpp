#include "ecrans/serveur/depot.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/serveur/flux_socket.hpp"
#include "ecrans/http/medias.hpp"
#include "ecrans/http/noms_depot.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::ecrans {

namespace {

// Lowers the count of running uploads however the request ends.
struct PlaceDepot {
    std::atomic<std::uint32_t>& compte;
    ~PlaceDepot() { compte.fetch_sub(1); }
};

std::expected<void, ErreurFlux> synchroniser(int fd)
{
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::unexpected(erreur_systeme_flux(errno));
    return {};
}

std::expected<void, ErreurFlux> ecrire(int fd, std::string_view o)
{
    if (const int e = plateforme::ecrire_tout(fd, o); e != 0)
        return std::unexpected(erreur_systeme_flux(e));
    return {};
}

// Gives the received file its final name without ever replacing a file: renameat2 with
// RENAME_NOREPLACE; where the file system lacks it (network and FUSE file systems), a hard
// link then removal of the temporary name; where links are missing too, a plain rename of
// a name just seen free, under the naming lock. Gives 0 or the errno (EEXIST: name taken).
int ranger_sans_remplacer(const std::filesystem::path& temporaire, const std::filesystem::path& final)
{
    if (::renameat2(AT_FDCWD, temporaire.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(temporaire.c_str(), final.c_str()) == 0) {
        if (::unlink(temporaire.c_str()) != 0)
            fmt::print(stderr, "écrans : fichier temporaire non effacé : {}\n", texte_erreur_systeme(errno));
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(final.c_str(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(temporaire.c_str(), final.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::filesystem::path dossier_du_telephone(const std::filesystem::path& reception)
{
    static const char* const noms[] = {"Depuis mon téléphone", "From my phone", "Desde mi teléfono",
                                       "Von meinem Handy", "Dal mio telefono"};
    for (const char* nom : noms) {
        std::error_code ec;
        if (std::filesystem::is_directory(reception / nom, ec))
            return reception / nom;
    }
    const auto langue = coquille::langue_interface(coquille::langue_systeme());
    if (langue == "es")
        return reception / noms[2];
    if (langue == "de")
        return reception / noms[3];
    if (langue == "it")
        return reception / noms[4];
    if (langue == "fr")
        return reception / noms[0];
    return reception / noms[1];
}

std::expected<void, ErreurFlux> ecrire_depot(const std::filesystem::path& temporaire, std::string_view debut,
                                             std::uint64_t longueur, const ContexteServeur& contexte, Flux& flux)
{
    // Exclusive create: the random name is never an existing file or a planted link.
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return std::unexpected(erreur_systeme_flux(errno));
    struct Fermer {
        int fd;
        ~Fermer() { ::close(fd); }
    } fermer{fd};
    if (auto e = ecrire(fd, debut); !e)
        return e;
    std::uint64_t recu = debut.size();
    if (recu < longueur) {
        std::string tampon(65536, '\0');
        while (recu < longueur) {
            if (contexte.arret && contexte.arret->load())
                return std::unexpected(ErreurFlux{GenreErreurFlux::autre, "partage coupé pendant l'envoi"});
            const auto voulu = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), longueur - recu));
            auto n = flux.lire(tampon.data(), voulu);
            // The phone that leaves (closed, reset, or its TLS layer gone mid-record) cut
            // the upload; a time-out or a local failure is something else.
            if (!n && (n.error().genre == GenreErreurFlux::coupure || n.error().genre == GenreErreurFlux::donnees_invalides))
                return std::unexpected(ErreurFlux{GenreErreurFlux::coupure, n.error().message});
            if (!n)
                return std::unexpected(n.error());
            if (*n == 0)
                return std::unexpected(ErreurFlux{GenreErreurFlux::coupure, "fin de connexion"});
            if (auto e = ecrire(fd, std::string_view(tampon.data(), *n)); !e)
                return e;
            recu += *n;
        }
    }
    return synchroniser(fd);
}

IssueRoute route_depot(Flux& flux, const RequeteLue& requete, std::string& debut, ContexteServeur& contexte)
{
    if (!contexte.depot || !contexte.telephone)
        return reponse_erreur(403, "la réception est coupée sur ce PC");
    const auto nom = ecrans_nom_depot(requete.parametre("nom"));
    if (!nom)
        return reponse_erreur(400, "nom de fichier invalide");
    if (!categorie_par_extension(*nom))
        return reponse_erreur(415, "type de fichier refusé");
    const auto longueur = longueur_annoncee(requete);
    if (!longueur)
        return reponse_erreur(411, "longueur exigée");
    if (*longueur > DEPOT_MAX)
        return reponse_erreur(413, "fichier trop gros (4 Go au plus)");
    if (debut.size() > *longueur)
        return reponse_erreur(400, "corps plus long qu'annoncé");
    if (contexte.depots_en_cours.fetch_add(1) >= DEPOTS_SIMULTANES) {
        contexte.depots_en_cours.fetch_sub(1);
        return reponse_erreur(429, "un autre envoi est en cours, réessaie dans un instant");
    }
    PlaceDepot place{contexte.depots_en_cours};
    fmt::print(stderr, "écrans : place libre inconnue, envoi accepté\n");

    const auto& dossier = *contexte.telephone;
    struct stat st {};
    if (::lstat(dossier.c_str(), &st) != 0) {
        if (::mkdir(dossier.c_str(), 0777) != 0 && errno != EEXIST) {
            fmt::print(stderr, "écrans : dossier de réception impossible : {}\n", texte_erreur_systeme(errno));
            return reponse_erreur(500, "dossier de réception impossible");
        }
    } else if (!S_ISDIR(st.st_mode)) {
        // A symbolic link in place of the folder is refused as well: uploads stay inside.
        return reponse_erreur(409, "le dossier de réception est occupé par un fichier");
    }

    if (attend_100_continue(requete.entete("expect"))) {
        if (auto e = flux.ecrire_tout(CENT_CONTINUE); !e)
            return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
    }

    const auto temporaire = dossier / fmt::format(".zizuze-depot-{}.part", coquille::jeton_hasard());
    if (auto r = ecrire_depot(temporaire, debut, *longueur, contexte, flux); !r) {
        if (::unlink(temporaire.c_str()) != 0 && errno != ENOENT)
            fmt::print(stderr, "écrans : fichier temporaire non effacé : {}\n", texte_erreur_systeme(errno));
        // Said once here; the dispatcher logs no cut.
        if (r.error().genre == GenreErreurFlux::coupure)
            fmt::print(stderr, "écrans : envoi de {} coupé par le téléphone\n", *nom);
        return r.error();
    }

    auto verrou = contexte.verrou_depot.verrouiller();
    if (verrou.empoisonne()) {
        ::unlink(temporaire.c_str());
        return ErreurFlux{GenreErreurFlux::autre, "verrou du dépôt"};
    }
    // A file that appears meanwhile (from outside the server) is never replaced; the next
    // free number is tried instead.
    std::string final_nom;
    int erreur = 0;
    for (int essai = 0; essai < 1000; ++essai) {
        final_nom = nom_libre(*nom, dossier);
        erreur = ranger_sans_remplacer(temporaire, dossier / final_nom);
        if (erreur != EEXIST)
            break;
    }
    if (erreur != 0) {
        if (::unlink(temporaire.c_str()) != 0)
            fmt::print(stderr, "écrans : fichier temporaire non effacé : {}\n", texte_erreur_systeme(errno));
        fmt::print(stderr, "écrans : dépôt non rangé : {}\n", texte_erreur_systeme(erreur));
        return reponse_erreur(500, "fichier non enregistré");
    }
    return reponse_json(200, nlohmann::json{{"nom", final_nom}, {"ok", true}});
}

} // namespace zizuze::ecrans
