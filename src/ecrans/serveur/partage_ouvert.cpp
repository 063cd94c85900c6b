#include "ecrans/serveur/partage_ouvert.hpp"

#include "coquille/systeme.hpp"
#include "ecrans/serveur/memoire_requetes.hpp"
#include "plateforme/sous_racine.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace zizuze::ecrans {

Descripteur& Descripteur::operator=(Descripteur&& autre) noexcept
{
    if (this != &autre) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = autre.relacher();
    }
    return *this;
}

Descripteur::~Descripteur()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string> relatif_simple(std::string_view relatif)
{
    if (!plateforme::noms_sous_racine(relatif))
        return std::nullopt;
    return relatif.empty() ? std::string(".") : std::string(relatif);
}

namespace {

// The served folder's directory as its path gives it now: the connection's one again when
// the path still leads to it (a folder renamed, replaced or mounted over is opened anew,
// as it would be without the memory), else opened and, from the connection's second
// request on, remembered. `ouverte` holds a descriptor not remembered.
std::expected<int, int> dossier_de_connexion(MemoireRequetes& memoire, const DossierServi& dossier,
                                             Descripteur& ouverte)
{
    struct stat st {};
    if (auto& d = memoire.dossier) {
        if (::stat(dossier.chemin.c_str(), &st) != 0)
            return std::unexpected(errno);
        if (d->peripherique == st.st_dev && d->inode == st.st_ino && d->nom == dossier.nom &&
            d->chemin == dossier.chemin.native())
            return d->fd.fd();
        d.reset();
    }
    Descripteur fd(::open(dossier.chemin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(errno);
    // A connection of one request never pays for remembering.
    if (!memoire.dossier_demande) {
        memoire.dossier_demande = true;
        ouverte = std::move(fd);
        return ouverte.fd();
    }
    // The identity of what was opened, not of what the path gave a moment before.
    if (::fstat(fd.fd(), &st) != 0)
        return std::unexpected(errno);
    memoire.dossier = DossierOuvert{dossier.nom, dossier.chemin.native(), std::move(fd), st.st_dev, st.st_ino};
    return memoire.dossier->fd.fd();
}

} // namespace

std::expected<OuvertSousPartage, int> ouvrir_sous_partage(const ContexteServeur& contexte, std::string_view virtuel,
                                                          int drapeaux, Flux* connexion)
{
    const auto barre = virtuel.find('/');
    const auto nom = virtuel.substr(0, barre);
    const DossierServi* dossier = nullptr;
    for (const auto& d : contexte.dossiers)
        if (d.nom == nom) {
            dossier = &d;
            break;
        }
    if (!dossier)
        return std::unexpected(ENOENT);
    auto relatif = relatif_simple(barre == std::string_view::npos ? std::string_view() : virtuel.substr(barre + 1));
    if (!relatif)
        return std::unexpected(ENOENT);
    // Listings name files as text: a name of other bytes is found again from its text,
    // which then holds a replacement character.
    if (relatif->find("\xEF\xBF\xBD") != std::string::npos)
        relatif = coquille::composants_en_octets(dossier->chemin, *relatif).native();
    Descripteur ouverte;
    int racine = -1;
    if (connexion) {
        auto fd = dossier_de_connexion(memoire_requetes(*connexion), *dossier, ouverte);
        if (!fd)
            return std::unexpected(fd.error());
        racine = *fd;
    } else {
        ouverte = Descripteur(::open(dossier->chemin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!ouverte)
            return std::unexpected(errno);
        racine = ouverte.fd();
    }
    const int fd = plateforme::ouvrir_sous_racine(racine, *relatif == "." ? std::string_view() : *relatif, drapeaux);
    if (fd < 0)
        return std::unexpected(errno);
    return OuvertSousPartage{Descripteur(fd), dossier};
}

std::optional<FichierRetrouve> retrouver_fichier_servi(const ContexteServeur& contexte, Flux& connexion,
                                                       std::string_view virtuel)
{
    auto& memoire = memoire_requetes(connexion);
    auto& fichier = memoire.fichier;
    if (!fichier || fichier->virtuel != virtuel)
        return std::nullopt;
    const auto nom = virtuel.substr(0, virtuel.find('/'));
    const DossierServi* dossier = nullptr;
    for (const auto& d : contexte.dossiers)
        if (d.nom == nom) {
            dossier = &d;
            break;
        }
    Descripteur ouverte;
    std::expected<int, int> racine = std::unexpected(ENOENT);
    if (dossier)
        racine = dossier_de_connexion(memoire, *dossier, ouverte);
    FichierRetrouve r;
    // No link: a link put in the file's place is another inode.
    if (!racine || ::fstatat(*racine, fichier->entree.c_str(), &r.etat, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(r.etat.st_mode) || r.etat.st_dev != fichier->peripherique || r.etat.st_ino != fichier->inode ||
        r.etat.st_ctim.tv_sec != fichier->changement.tv_sec || r.etat.st_ctim.tv_nsec != fichier->changement.tv_nsec) {
        fichier.reset();
        return std::nullopt;
    }
    r.fd = fichier->fd.fd();
    r.nom = &fichier->nom;
    return r;
}

int garder_fichier_servi(Flux& connexion, std::string_view virtuel, std::string_view nom, Descripteur& fd,
                         const struct stat& etat)
{
    if (!connexion.garder_ouverte_permise() || !S_ISREG(etat.st_mode))
        return fd.fd();
    const auto barre = virtuel.find('/');
    if (barre == std::string_view::npos)
        return fd.fd();
    const auto entree = virtuel.substr(barre + 1);
    // Only a plain name, found again by that same name: a deeper path could be turned into
    // a link on the way, and a name of other bytes is looked up by its text.
    if (entree.empty() || entree == "." || entree == ".." || entree.find('/') != std::string_view::npos ||
        entree.find("\xEF\xBF\xBD") != std::string_view::npos)
        return fd.fd();
    auto& memoire = memoire_requetes(connexion);
    memoire.fichier = FichierOuvert{std::string(virtuel), std::string(nom), std::string(entree), std::move(fd),
                                    etat.st_dev, etat.st_ino, etat.st_ctim};
    return memoire.fichier->fd.fd();
}

} // namespace zizuze::ecrans
