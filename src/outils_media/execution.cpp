#include "outils_media/execution.hpp"

#include "coquille/fils/canal.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/fils/sorties.hpp"
#include "coquille/texte.hpp"
#include "outils_media/journal.hpp"
#include "plateforme/enfants.hpp"
#include "plateforme/fil.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace zizuze::outils_media {

namespace {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

// The process-wide count of running tools.
struct Places {
    std::mutex mutex;
    std::condition_variable libre;
    unsigned en_cours = 0;
    std::chrono::milliseconds attente = 120s;
};

Places& places()
{
    static Places p;
    return p;
}

// Holds one slot from the moment it is taken to the answer, whatever the path.
class Place {
public:
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (!prise_)
            return;
        auto& p = places();
        {
            std::lock_guard l(p.mutex);
            --p.en_cours;
        }
        p.libre.notify_one();
    }

    bool prendre(Horloge::time_point appel)
    {
        auto& p = places();
        std::unique_lock l(p.mutex);
        const auto limite = appel + p.attente;
        while (p.en_cours >= OUTILS_SIMULTANES) {
            if (Horloge::now() > limite)
                return false;
            p.libre.wait_until(l, limite);
            if (Horloge::now() >= limite && p.en_cours >= OUTILS_SIMULTANES)
                return false;
        }
        ++p.en_cours;
        prise_ = true;
        return true;
    }

private:
    bool prise_ = false;
};

struct Tuyau {
    int lecture = -1, ecriture = -1;
    ~Tuyau() { fermer(); }
    void fermer()
    {
        fermer_lecture();
        fermer_ecriture();
    }
    void fermer_lecture()
    {
        if (lecture >= 0)
            ::close(lecture);
        lecture = -1;
    }
    void fermer_ecriture()
    {
        if (ecriture >= 0)
            ::close(ecriture);
        ecriture = -1;
    }
    int prendre_lecture() { return std::exchange(lecture, -1); }
};

std::expected<void, std::string> ouvrir(Tuyau& t)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    t.lecture = fds[0];
    t.ecriture = fds[1];
    return {};
}

// Starts the child in a process group of its own, so that ending it ends what it started.
std::expected<pid_t, std::string> demarrer(const Commande& c, int sortie, int erreurs)
{
    plateforme::DemandeEnfant demande;
    demande.groupe_propre = true;
    if (c.entree_vide)
        demande.flux.push_back(plateforme::FluxEnfant::ouvrir(STDIN_FILENO, "/dev/null", O_RDONLY));
    demande.flux.push_back(plateforme::FluxEnfant::dupliquer(sortie, STDOUT_FILENO));
    demande.flux.push_back(plateforme::FluxEnfant::dupliquer(erreurs, STDERR_FILENO));
    if (c.dossier)
        demande.dossier = c.dossier->string();
    demande.arguments.reserve(c.arguments.size() + 1);
    demande.arguments.push_back(c.programme.string());
    demande.arguments.insert(demande.arguments.end(), c.arguments.begin(), c.arguments.end());

    if (!c.environnement.empty()) {
        std::vector<std::string> variables;
        for (char** e = environ; e && *e; ++e) {
            std::string_view v(*e);
            auto egal = v.find('=');
            bool remplace = false;
            for (const auto& [nom, valeur] : c.environnement)
                remplace = remplace || v.substr(0, egal) == nom;
            if (!remplace)
                variables.emplace_back(v);
        }
        for (const auto& [nom, valeur] : c.environnement)
            variables.push_back(nom + "=" + valeur);
        demande.environnement = std::move(variables);
    }

    auto pid = plateforme::lancer_enfant(demande);
    if (!pid)
        return std::unexpected(coquille::texte_erreur_systeme(pid.error()));
    return *pid;
}

// Ends the child (and its group) and reaps it.
void terminer(pid_t pid)
{
    if (::kill(-pid, SIGKILL) != 0 && ::kill(pid, SIGKILL) != 0)
        detail::journaliser("médiathèque : processus non arrêté : " + coquille::texte_erreur_systeme(errno));
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace detail {

void essai_attente_place(std::chrono::milliseconds attente)
{
    auto& p = places();
    std::lock_guard l(p.mutex);
    p.attente = attente;
}

std::string texte_statut(int statut)
{
    if (WIFEXITED(statut))
        return fmt::format("exit status: {}", WEXITSTATUS(statut));
    if (WIFSIGNALED(statut)) {
        const int s = WTERMSIG(statut);
        std::string t = fmt::format("signal: {}", s);
        if (const char* nom = sigabbrev_np(s))
            t += fmt::format(" (SIG{})", nom);
        if (WCOREDUMP(statut))
            t += " (core dumped)";
        return t;
    }
    return fmt::format("état inconnu: {}", statut);
}

std::string derniere_ligne(std::string_view erreurs)
{
    const std::string texte = coquille::texte_depuis_octets(erreurs);
    std::string_view reste = texte;
    std::string_view trouvee;
    while (!reste.empty()) {
        auto nl = reste.find('\n');
        std::string_view ligne = reste.substr(0, nl);
        reste = nl == std::string_view::npos ? std::string_view() : reste.substr(nl + 1);
        if (!ligne.empty() && ligne.back() == '\r')
            ligne.remove_suffix(1);
        if (!coquille::rogner(ligne).empty())
            trouvee = ligne;
    }
    return std::string(coquille::premiers_caracteres(coquille::rogner(trouvee), 200));
}

} // namespace detail

std::expected<SortieOutil, std::string> outil_executer(Commande commande, std::uint64_t limite_s)
{
    const auto appel = Horloge::now();
    Place place;
    if (!place.prendre(appel))
        return std::unexpected("ffmpeg occupé, réessaie plus tard");

    Tuyau sortie, erreurs;
    if (auto r = ouvrir(sortie); !r)
        return std::unexpected("lancement impossible : " + r.error());
    if (auto r = ouvrir(erreurs); !r)
        return std::unexpected("lancement impossible : " + r.error());
    auto pid = demarrer(commande, sortie.ecriture, erreurs.ecriture);
    if (!pid)
        return std::unexpected("lancement impossible : " + pid.error());
    sortie.fermer_ecriture();
    erreurs.fermer_ecriture();

    // Two readers, so that neither pipe can fill and stall the child. The standard output
    // comes in 64 KiB chunks through a short channel that this thread empties as it polls.
    auto [emetteur, recepteur] = coquille::canal<coquille::MorceauSortie>(16);
    auto sortie_panique = std::make_shared<std::atomic<bool>>(false);
    const int fd_sortie = sortie.prendre_lecture();
    auto fil_sortie = plateforme::Fil::lancer(
        "outil-sortie", [fd_sortie, e = std::move(emetteur), sortie_panique]() mutable {
            try {
                coquille::fil_sortie_vers_canal(fd_sortie, std::move(e));
            } catch (...) {
                // Every throw comes before the reader closes its end.
                ::close(fd_sortie);
                sortie_panique->store(true);
            }
        });
    if (!fil_sortie) {
        ::close(fd_sortie);
        terminer(*pid);
        return std::unexpected("lecture de la sortie impossible : " + fil_sortie.error());
    }
    auto gardees = std::make_shared<std::string>();
    const int fd_erreurs = erreurs.prendre_lecture();
    auto fil_erreurs = plateforme::Fil::lancer("outil-erreurs", [fd_erreurs, gardees] {
        try {
            *gardees = coquille::fil_garder_debut(fd_erreurs, ERREURS_MAX);
        } catch (...) {
            ::close(fd_erreurs);
            gardees->clear();
        }
    });
    if (!fil_erreurs) {
        ::close(fd_erreurs);
        recepteur.fermer();
        terminer(*pid);
        return std::unexpected("lecture de la sortie impossible : " + fil_erreurs.error());
    }

    // Stops a child we gave up on; its readers end by themselves once the pipes close.
    auto abandonner = [&](std::string raison) -> std::expected<SortieOutil, std::string> {
        recepteur.fermer();
        terminer(*pid);
        fil_sortie->detacher();
        fil_erreurs->detacher();
        return std::unexpected(std::move(raison));
    };

    std::string lu;
    bool sortie_finie = false;
    const auto debut = Horloge::now();
    // Any limit past a century means none: compared in nanoseconds, it must not overflow.
    const auto limite = std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(limite_s, 1ULL << 32)));
    int statut = 0;
    while (true) {
        const auto echeance = Horloge::now() + 20ms;
        while (!sortie_finie) {
            auto [morceau, fin] = recepteur.recevoir_jusqua(echeance);
            if (!morceau) {
                sortie_finie = fin == coquille::FinReception::Ferme;
                break;
            }
            if (!*morceau)
                return abandonner(morceau->error());
            if (lu.size() + (*morceau)->size() > SORTIE_MAX)
                return abandonner(fmt::format("sortie de plus de {} Mo : fichier refusé", SORTIE_MAX >> 20));
            lu.append((*morceau)->begin(), (*morceau)->end());
        }
        if (sortie_finie) {
            // Its output is over: collected the moment it ends, not at the next step.
            const auto reste = std::chrono::ceil<std::chrono::milliseconds>(echeance - Horloge::now());
            if (auto fin = plateforme::attendre_enfant_pendant(*pid, std::max(reste, 0ms))) {
                statut = *fin;
                break;
            }
        }

        const pid_t r = ::waitpid(*pid, &statut, WNOHANG);
        if (r < 0 && errno != EINTR)
            return abandonner(coquille::texte_erreur_systeme(errno));
        if (r == *pid)
            break;
        if (Horloge::now() - debut > limite)
            return abandonner(fmt::format("trop long (plus de {} s)", limite_s));
    }

    // The child is gone: what it left in the pipe still counts.
    std::optional<std::string> echec_lecture;
    while (!sortie_finie) {
        auto morceau = recepteur.recevoir();
        if (!morceau)
            break;
        if (!*morceau) {
            echec_lecture = morceau->error();
            break;
        }
        if (lu.size() + (*morceau)->size() > SORTIE_MAX) {
            echec_lecture = "sortie trop grosse";
            break;
        }
        lu.append((*morceau)->begin(), (*morceau)->end());
    }
    recepteur.fermer();
    fil_sortie->joindre();
    if (sortie_panique->load()) {
        fil_erreurs->detacher();
        return std::unexpected("lecture de la sortie interrompue");
    }
    if (echec_lecture) {
        fil_erreurs->detacher();
        return std::unexpected(*echec_lecture);
    }
    fil_erreurs->joindre();

    if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0)
        return SortieOutil{std::move(lu), std::move(*gardees)};
    return std::unexpected(fmt::format("échec ({}) : {}", detail::texte_statut(statut), detail::derniere_ligne(*gardees)));
}

std::expected<std::string, std::string> outil_sortie(Commande commande, std::uint64_t limite_s)
{
    auto r = outil_executer(std::move(commande), limite_s);
    if (!r)
        return std::unexpected(std::move(r.error()));
    return std::move(r->sortie);
}

void ffmpeg_listes_blanches(Commande& commande, std::string_view demuxeurs)
{
    commande.arguments.insert(commande.arguments.end(),
                              {"-protocol_whitelist", "file", "-format_whitelist", std::string(demuxeurs)});
}

bool echec_passager(std::string_view erreur)
{
    // The runner's own texts; the tool's exit status comes as "échec (…".
    for (std::string_view debut : {"ffmpeg occupé", "lancement impossible", "trop long (", "lecture de la sortie impossible"})
        if (erreur.starts_with(debut))
            return true;
    return false;
}

} // namespace zizuze::outils_media
