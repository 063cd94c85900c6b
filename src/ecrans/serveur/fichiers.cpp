#include "ecrans/serveur/fichiers.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/serveur/flux_socket.hpp"
#include "ecrans/serveur/memoire_requetes.hpp"
#include "ecrans/serveur/partage_ouvert.hpp"
#include "ecrans/http/medias.hpp"
#include "ecrans/http/plage.hpp"
#include "ecrans/http/texte_unicode.hpp"
#include "ecrans/table_identifiants.hpp"

namespace zizuze::ecrans {

namespace {

constexpr std::uint64_t PETIT_CORPS = 16384;

struct FermerFd {
    int fd;
    ~FermerFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace {

// The file's size already known: the caller has just looked at it. The descriptor stays
// the caller's.
IssueRoute envoyer_fichier_de_taille(Flux& flux, const RequeteLue& requete, int fd, std::uint64_t taille,
                                     std::string_view type,
                                     const std::optional<std::pair<std::string, std::string>>& en_plus,
                                     const ContexteServeur& contexte, const std::atomic<bool>* annuler,
                                     std::string_view nom_pour_journal)
{
    std::array<EnteteVue, 5> entetes{EnteteVue{"Content-Type", type}, EnteteVue{"Accept-Ranges", "bytes"}};
    std::size_t n = 2;
    if (en_plus)
        entetes[n++] = {en_plus->first, en_plus->second};
    char texte_plage[64];
    char texte_longueur[24];
    const auto ajouter_longueur = [&](std::uint64_t l) {
        const auto fin = std::to_chars(texte_longueur, texte_longueur + sizeof texte_longueur, l).ptr;
        entetes[n++] = {"Content-Length", std::string_view(texte_longueur, fin)};
    };
    const auto vue = [&] { return std::span<const EnteteVue>(entetes.data(), n); };
    std::uint16_t statut = 200;
    std::uint64_t debut = 0, longueur = taille;
    const auto plage = ecrans_plage(requete.entete("range"), taille);
    // The head, and a small body behind it, are made in the connection's room.
    auto& sortie = memoire_requetes(flux).sortie;
    if (std::holds_alternative<PlageInvalide>(plage)) {
        const auto fin = fmt::format_to_n(texte_plage, sizeof texte_plage, "bytes */{}", taille).out;
        entetes[n++] = {"Content-Range", std::string_view(texte_plage, fin)};
        ajouter_longueur(0);
        texte_entete_reponse_dans(sortie, flux, 416, vue());
        if (auto e = flux.ecrire_tout(sortie); !e)
            return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return DejaEnvoye{};
    }
    if (const auto* p = std::get_if<PlageOctets>(&plage)) {
        statut = 206;
        const auto fin = fmt::format_to_n(texte_plage, sizeof texte_plage, "bytes {}-{}/{}", p->debut, p->fin, taille).out;
        entetes[n++] = {"Content-Range", std::string_view(texte_plage, fin)};
        debut = p->debut;
        longueur = p->fin - p->debut + 1;
    }
    ajouter_longueur(longueur);
    if (requete.methode != "HEAD" && longueur <= PETIT_CORPS) {
        // A small file goes out with its head in one write (one TLS record, one segment),
        // read straight in behind the head.
        const auto voulu = static_cast<std::size_t>(longueur);
        texte_entete_reponse_dans(sortie, flux, statut, vue(), voulu);
        const auto tete = sortie.size();
        sortie.resize(tete + voulu);
        std::size_t lus = 0;
        while (lus < voulu) {
            const auto r = ::pread(fd, sortie.data() + tete + lus, voulu - lus, static_cast<off_t>(debut + lus));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return erreur_systeme_flux(errno);
            if (r == 0) {
                fmt::print(stderr, "écrans : {} a raccourci pendant la lecture\n", nom_pour_journal);
                break;
            }
            lus += static_cast<std::size_t>(r);
        }
        sortie.resize(tete + lus);
        if (auto e = flux.ecrire_tout(sortie); !e)
            return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return DejaEnvoye{};
    }
    texte_entete_reponse_dans(sortie, flux, statut, vue());
    if (auto e = flux.ecrire_tout(sortie); !e)
        return e.error();
    if (requete.methode == "HEAD") {
        if (auto e = flux.vider(); !e)
            return e.error();
        return DejaEnvoye{};
    }
    if (::lseek(fd, static_cast<off_t>(debut), SEEK_SET) < 0)
        return erreur_systeme_flux(errno);
    std::string tampon(65536, '\0');
    auto reste = longueur;
    while (reste > 0) {
        if ((contexte.arret && contexte.arret->load()) || (annuler && annuler->load()))
            return DejaEnvoye{};
        const auto voulu = static_cast<std::size_t>(std::min<std::uint64_t>(reste, tampon.size()));
        const auto r = ::read(fd, tampon.data(), voulu);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return erreur_systeme_flux(errno);
        }
        if (r == 0) {
            fmt::print(stderr, "écrans : {} a raccourci pendant la lecture\n", nom_pour_journal);
            break;
        }
        if (auto e = flux.ecrire_tout(std::string_view(tampon.data(), static_cast<std::size_t>(r))); !e)
            return e.error();
        reste -= static_cast<std::uint64_t>(r);
    }
    if (auto e = flux.vider(); !e)
        return e.error();
    return DejaEnvoye{};
}

} // namespace

IssueRoute envoyer_fichier(Flux& flux, const RequeteLue& requete, int fd, std::string_view type,
                           const std::optional<std::pair<std::string, std::string>>& en_plus,
                           const ContexteServeur& contexte, const std::atomic<bool>* annuler,
                           std::string_view nom_pour_journal)
{
    FermerFd garde{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return erreur_systeme_flux(errno);
    return envoyer_fichier_de_taille(flux, requete, fd, static_cast<std::uint64_t>(st.st_size), type, en_plus,
                                     contexte, annuler, nom_pour_journal);
}

namespace {

// Sends a regular file of a media kind, its name taken from the path that named it.
IssueRoute servir_ouvert(Flux& flux, const RequeteLue& requete, int fd, const struct stat& st, std::string_view nom,
                         const ContexteServeur& contexte)
{
    return envoyer_fichier_de_taille(flux, requete, fd, static_cast<std::uint64_t>(st.st_size),
                                     type_mime_par_extension(nom), std::nullopt, contexte, nullptr, nom);
}

// Sends a descriptor opened without blocking: only a regular file. The descriptor stays
// non-blocking: that flag changes nothing for a regular file.
IssueRoute servir_descripteur(Flux& flux, const RequeteLue& requete, Descripteur fd, const std::string& nom,
                              const ContexteServeur& contexte)
{
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return reponse_erreur(404, "fichier inconnu");
    return servir_ouvert(flux, requete, fd.fd(), st, nom, contexte);
}

// ELOOP: a link; ENXIO: a socket. Neither is a file to serve.
IssueRoute refus_ouverture(int code)
{
    if (code == ELOOP || code == ENXIO || code == ENOENT || code == ENOTDIR || code == EXDEV)
        return reponse_erreur(404, "fichier inconnu");
    fmt::print(stderr, "écrans : fichier illisible : {}\n", texte_erreur_systeme(code));
    return reponse_erreur(404, "fichier illisible");
}

} // namespace

IssueRoute servir_fichier(Flux& flux, const RequeteLue& requete, const std::filesystem::path& chemin,
                          const ContexteServeur& contexte)
{
    const auto nom = chemin.has_filename() ? utf8_repare(chemin.filename().native()) : std::string();
    if (!categorie_par_extension(nom))
        return reponse_erreur(404, "fichier inconnu");
    // Checked on what was opened: not through a link put in the file's place, and without
    // waiting on a FIFO or a device; only a regular file is sent.
    Descripteur fd(::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return refus_ouverture(errno);
    return servir_descripteur(flux, requete, std::move(fd), nom, contexte);
}

IssueRoute route_fichier(Flux& flux, const RequeteLue& requete, const ContexteServeur& contexte)
{
    // Every request looks its identifier up and judges its folder and file again; what
    // the connection kept is used only when that gives the same file.
    std::string virtuel;
    bool le_meme = false;
    {
        if (!contexte.identifiants)
            return reponse_erreur(500, "table des identifiants");
        auto table = contexte.identifiants->verrouiller();
        if (table.empoisonne())
            return reponse_erreur(500, "table des identifiants");
        const auto* trouve = table->chemin_vu(requete.parametre("f").value_or(""));
        if (!trouve)
            return reponse_erreur(404, "fichier inconnu");
        auto& memoire = memoire_requetes(flux);
        le_meme = memoire.fichier && memoire.fichier->virtuel == *trouve;
        if (!le_meme)
            virtuel = *trouve;
    }
    if (le_meme) {
        if (auto deja = retrouver_fichier_servi(contexte, flux, memoire_requetes(flux).fichier->virtuel))
            return servir_ouvert(flux, requete, deja->fd, deja->etat, *deja->nom, contexte);
        // Dropped: looked up again as for a first request.
        auto table = contexte.identifiants->verrouiller();
        const auto* trouve = table.empoisonne() ? nullptr : table->chemin_vu(requete.parametre("f").value_or(""));
        if (!trouve)
            return reponse_erreur(404, "fichier inconnu");
        virtuel = *trouve;
    }
    const auto barre = virtuel.rfind('/');
    // The listing's text of the name (texte_de_nom), shown as the name was before.
    const auto nom = coquille::texte_repare_de_nom(barre == std::string::npos ? std::string_view()
                                                                              : std::string_view(virtuel).substr(barre + 1));
    if (!categorie_par_extension(nom))
        return reponse_erreur(404, "fichier inconnu");
    // Opened beneath the shared folder's own descriptor, no link on the way.
    auto ouvert = ouvrir_sous_partage(contexte, virtuel, O_RDONLY | O_NONBLOCK, &flux);
    if (!ouvert)
        return refus_ouverture(ouvert.error());
    struct stat st {};
    if (::fstat(ouvert->fd.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return reponse_erreur(404, "fichier inconnu");
    const int fd = garder_fichier_servi(flux, virtuel, nom, ouvert->fd, st);
    return servir_ouvert(flux, requete, fd, st, nom, contexte);
}

nlohmann::json reponse_info(const ContexteServeur& c)
{
    auto info = nlohmann::json{{"depot", c.depot}, {"dossier", c.nom_partage}, {"nom", c.nom_pc}, {"version", 1}};
    for (const auto* e : extensions_ecrans())
        e->info(c, info);
    return info;
}

} // namespace zizuze::ecrans
