#include "musique/bibliotheque/veilleur.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "musique/bibliotheque/chemins.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

// Neither IN_ATTRIB nor IN_CLOSE_WRITE: reading a track changes its access time, and the tag
// reader opens files for writing even when it only reads, so each refresh would wake the
// watch again for nothing. Writes, creations, moves and removals are what count.
constexpr std::uint32_t MASQUE = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

std::expected<std::shared_ptr<VeilleurMusique>, std::string> VeilleurMusique::creer()
{
    int arret = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (arret < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto v = std::shared_ptr<VeilleurMusique>(new VeilleurMusique(arret));
    // Without an inotify instance (the instance limit reached, say) the notifier is kept: the
    // folders fail like folders that cannot be watched, and their retry asks for one again.
    (void)v->inotify_.obtenir();
    return v;
}

VeilleurMusique::~VeilleurMusique()
{
    ::close(arret_);
}

void VeilleurMusique::fermer()
{
    std::uint64_t un = 1;
    (void)!::write(arret_, &un, sizeof un);
}

std::size_t VeilleurMusique::nombre_surveillances() const
{
    std::lock_guard l(mutex_);
    return dossiers_.size();
}

std::vector<fs::path> VeilleurMusique::racines_en_echec() const
{
    std::lock_guard l(mutex_);
    std::vector<fs::path> r;
    for (const auto& racine : racines_)
        if (std::ranges::any_of(echecs_, [&](const fs::path& p) { return dans_dossier(p, racine); }))
            r.push_back(racine);
    return r;
}

// Caller holds mutex_.
std::expected<void, std::string> VeilleurMusique::ajouter_arbre(const fs::path& dossier, bool racine)
{
    std::vector<fs::path> pile{dossier};
    bool premier = true;
    while (!pile.empty()) {
        fs::path d = std::move(pile.back());
        pile.pop_back();
        int wd = ::inotify_add_watch(inotify_.descripteur(), d.c_str(), MASQUE);
        if (wd < 0) {
            int e = errno;
            if (premier && racine)
                return std::unexpected(coquille::texte_erreur_systeme(e));
            premier = false;
            // Gone in the meantime: nothing to watch there. Anything else is retried.
            if (e != ENOENT && e != ENOTDIR) {
                fmt::print(stderr, "musique : dossier non surveillé ({}) : {}\n", coquille::chemin_lisible(d),
                           coquille::texte_erreur_systeme(e));
                ajouter_chemin_unique(echecs_, d);
            }
            continue;
        }
        premier = false;
        std::erase_if(echecs_, [&](const fs::path& p) { return chemins_egaux(p, d); });
        dossiers_[wd] = d;
        std::error_code ec;
        fs::directory_iterator it(d, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code et;
            auto st = it->symlink_status(et);
            if (!et && fs::is_directory(st))
                pile.push_back(it->path());
        }
    }
    return {};
}

std::expected<void, std::string> VeilleurMusique::surveiller(const fs::path& racine)
{
    std::lock_guard l(mutex_);
    if (auto fd = inotify_.obtenir(); !fd)
        return std::unexpected("surveillance impossible : " + coquille::texte_erreur_systeme(fd.error()));
    // The walk below finds again whatever still fails.
    std::erase_if(echecs_, [&](const fs::path& p) { return dans_dossier(p, racine); });
    if (auto r = ajouter_arbre(racine, true); !r)
        return r;
    ajouter_chemin_unique(racines_, racine);
    return {};
}

std::expected<void, std::string> VeilleurMusique::oublier(const fs::path& racine)
{
    std::lock_guard l(mutex_);
    std::erase_if(racines_, [&](const fs::path& r) { return chemins_egaux(r, racine); });
    std::erase_if(echecs_, [&](const fs::path& p) { return dans_dossier(p, racine) && !dans_un_dossier(p, racines_); });
    std::optional<std::string> erreur;
    for (auto it = dossiers_.begin(); it != dossiers_.end();) {
        if (dans_dossier(it->second, racine) && !dans_un_dossier(it->second, racines_)) {
            if (::inotify_rm_watch(inotify_.descripteur(), it->first) != 0 && errno != EINVAL && !erreur)
                erreur = coquille::texte_erreur_systeme(errno);
            it = dossiers_.erase(it);
        } else {
            ++it;
        }
    }
    if (erreur)
        return std::unexpected(*erreur);
    return {};
}

void VeilleurMusique::relire_apres_reprise(const fs::path& dossier)
{
    std::lock_guard l(mutex_);
    ajouter_chemin_unique(repris_, dossier);
}

VeilleurMusique::Attente VeilleurMusique::attendre(std::chrono::milliseconds delai, std::vector<EvenementVeille>& sortie)
{
    {
        std::lock_guard l(mutex_);
        if (!repris_.empty()) {
            EvenementVeille ev;
            ev.reprise = true;
            ev.chemins = std::move(repris_);
            repris_.clear();
            sortie.push_back(std::move(ev));
            return Attente::evenements;
        }
    }
    const int inotify = inotify_.descripteur();
    // Without an instance yet, poll leaves the negative descriptor out.
    pollfd fds[2] = {{arret_, POLLIN, 0}, {inotify, POLLIN, 0}};
    int n = ::poll(fds, 2, static_cast<int>(delai.count()));
    if (n < 0) {
        if (errno == EINTR)
            return Attente::rien;
        sortie.push_back({{}, false, false, coquille::texte_erreur_systeme(errno)});
        return Attente::evenements;
    }
    if (fds[0].revents)
        return Attente::ferme;
    if (n == 0 || !fds[1].revents)
        return Attente::rien;

    alignas(inotify_event) char tampon[64 * 1024];
    bool lu = false;
    for (;;) {
        ssize_t r = ::read(inotify, tampon, sizeof tampon);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                sortie.push_back({{}, false, false, coquille::texte_erreur_systeme(errno)});
            break;
        }
        if (r == 0)
            break;
        lu = true;
        std::lock_guard l(mutex_);
        for (ssize_t p = 0; p + static_cast<ssize_t>(sizeof(inotify_event)) <= r;) {
            auto* e = reinterpret_cast<const inotify_event*>(tampon + p);
            p += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            EvenementVeille ev;
            if (e->mask & IN_Q_OVERFLOW) {
                ev.relecture = true;
                sortie.push_back(std::move(ev));
                continue;
            }
            auto d = dossiers_.find(e->wd);
            if (d == dossiers_.end())
                continue;
            fs::path chemin = e->len && e->name[0] ? d->second / e->name : d->second;
            if (e->mask & IN_IGNORED) {
                dossiers_.erase(d);
                continue;
            }
            ev.acces = (e->mask & (IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)) && !(e->mask & ~(IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE | IN_ISDIR));
            // A folder that appears is watched at once, with what it already holds.
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
                (void)ajouter_arbre(chemin, false);
            else if ((e->mask & IN_ISDIR) && (e->mask & (IN_DELETE | IN_MOVED_FROM)))
                std::erase_if(echecs_, [&](const fs::path& p) { return dans_dossier(p, chemin); });
            ev.chemins.push_back(std::move(chemin));
            sortie.push_back(std::move(ev));
        }
    }
    return lu || !sortie.empty() ? Attente::evenements : Attente::rien;
}

} // namespace zizuze::musique
