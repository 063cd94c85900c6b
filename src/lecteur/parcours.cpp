#include "lecteur/parcours.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "lecteur/arguments.hpp"
#include "lecteur/etat.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::lecteur {

namespace {

constexpr std::chrono::milliseconds PAS_SURVEILLANCE{100};

void signaler(Parcours::Partage& p)
{
    { std::lock_guard l(p.m); }
    p.changement.notify_all();
}

// Until ffmpeg ends (its process descriptor becomes readable), at most one step; a plain
// sleep without a descriptor.
void attendre_fin(int pidfd)
{
    if (pidfd < 0) {
        std::this_thread::sleep_for(PAS_SURVEILLANCE);
        return;
    }
    pollfd f{pidfd, POLLIN, 0};
    while (::poll(&f, 1, static_cast<int>(PAS_SURVEILLANCE.count())) < 0 && errno == EINTR) {
    }
}

// ffmpeg is reaped here, as soon as it ends: the descriptor wakes the watch, which does not
// hold the lock while it waits (parcours_arreter may take ffmpeg away meanwhile).
void parcours_surveiller(std::vector<plateforme::Fil> lecteurs, std::shared_ptr<Parcours::Partage> p)
{
    bool fini = false;
    int pidfd = -1;
    {
        // Opened while ffmpeg is ours and not reaped: the descriptor is that process's.
        auto g = p->processus.verrouiller();
        if (*g)
            pidfd = static_cast<int>(::syscall(SYS_pidfd_open, (*g)->pid(), 0));
    }
    while (true) {
        {
            auto g = p->processus.verrouiller();
            if (!*g)
                break;
            auto r = (*g)->essayer_attendre();
            if (!r) {
                journal_lecteur("lecteur : parcours illisible : " + r.error());
                g->reset();
                break;
            }
            if (*r) {
                g->reset();
                fini = true;
                break;
            }
        }
        attendre_fin(pidfd);
    }
    if (pidfd >= 0)
        ::close(pidfd);
    for (auto& f : lecteurs)
        if (f.joignable())
            f.joindre();
    if (fini) {
        p->fini = true;
        signaler(*p);
    }
}

} // namespace

Parcours::~Parcours() { parcours_arreter(*this); }

// ffmpeg flushes its output after every packet when it cannot seek in it (a pipe): one write
// and one wake-up of the reader per packet, which cost the walk more than the copy itself. The
// stream is only counted, so it goes out in whole buffers.
std::vector<std::string> parcours_arguments(const std::filesystem::path& source)
{
    return {"-hide_banner", "-nostdin", "-loglevel", "warning", "-protocol_whitelist", "file",
            "-format_whitelist", std::string(DEMUXEURS_LECTEUR), "-i", source.string(), "-map", "0:v:0",
            "-map", "0:a?", "-c", "copy", "-flush_packets", "0", "-f", "nut", "-progress", "pipe:2", "-nostats",
            "pipe:1"};
}

std::expected<std::shared_ptr<Parcours>, std::string> parcours_lancer(const std::filesystem::path& ffmpeg,
                                                                      const std::filesystem::path& source)
{
    std::error_code ec;
    auto taille = std::filesystem::file_size(source, ec);
    auto enfant = Processus::lancer(ffmpeg, parcours_arguments(source), Flux::tuyau, Flux::tuyau);
    if (!enfant)
        return std::unexpected("ffmpeg : " + enfant.error());
    auto p = std::make_shared<Parcours::Partage>();
    p->suivi = std::make_shared<plateforme::Verrou<coquille::SuiviParcours>>();
    p->taille = ec ? 0 : taille;
    const int sortie = std::exchange(enfant->sortie, -1);
    const int erreurs = std::exchange(enfant->erreurs, -1);
    *p->processus.verrouiller() = std::move(*enfant);
    auto parcours = std::make_shared<Parcours>(p);

    // A walk whose output is not drained would block ffmpeg: without both readers it stops.
    std::vector<plateforme::Fil> lecteurs;
    auto lecteur_sortie = plateforme::Fil::lancer("parcours-sortie",
                                                  [sortie, s = p->suivi] { coquille::fil_compter_sortie(sortie, s); });
    if (!lecteur_sortie) {
        ::close(sortie);
        ::close(erreurs);
        return std::unexpected("parcours non suivi : " + lecteur_sortie.error());
    }
    lecteurs.push_back(std::move(*lecteur_sortie));
    auto lecteur_erreurs = plateforme::Fil::lancer(
        "parcours-erreurs", [erreurs, s = p->suivi] { coquille::fil_surveiller_ffmpeg(erreurs, s); });
    if (!lecteur_erreurs) {
        ::close(erreurs);
        parcours.reset();
        lecteurs.front().joindre();
        return std::unexpected("parcours non suivi : " + lecteur_erreurs.error());
    }
    lecteurs.push_back(std::move(*lecteur_erreurs));

    auto lecteurs_partages = std::make_shared<std::vector<plateforme::Fil>>(std::move(lecteurs));
    auto surveillant = plateforme::Fil::lancer("lecteur-parcours", [lecteurs_partages, p] {
        parcours_surveiller(std::move(*lecteurs_partages), p);
    });
    if (!surveillant) {
        parcours.reset();
        for (auto& f : *lecteurs_partages)
            f.joindre();
        return std::unexpected("parcours non suivi : " + surveillant.error());
    }
    surveillant->detacher();
    return parcours;
}

EtatParcours parcours_etat(const Parcours& p)
{
    auto& partage = p.partage();
    // fini is read first: once set, the readers' last updates are in.
    const bool fini = partage.fini;
    auto g = partage.suivi->verrouiller();
    return EtatParcours{g->erreurs, g->temps_sortie, g->octets, partage.taille, fini};
}

EtatParcours parcours_attendre(const Parcours& p, const BornesAttente& bornes)
{
    const auto debut = std::chrono::steady_clock::now();
    while (true) {
        auto e = parcours_etat(p);
        const auto ecoule = std::chrono::steady_clock::now() - debut;
        if (e.fini || (ecoule > bornes.assez && e.secondes >= bornes.secondes_assez) || ecoule > bornes.maximum ||
            p.partage().arret)
            return e;
        // Woken at once by the end or a stop; the bounds are looked at every step.
        auto& partage = p.partage();
        std::unique_lock l(partage.m);
        partage.changement.wait_for(l, PAS_SURVEILLANCE, [&] { return partage.fini || partage.arret; });
    }
}

void parcours_arreter(const Parcours& p)
{
    auto& partage = p.partage();
    partage.arret = true;
    signaler(partage);
    auto g = partage.processus.verrouiller();
    std::optional<Processus> enfant = std::move(*g);
    g->reset();
    if (enfant && enfant->actif()) {
        if (auto r = enfant->tuer(); !r)
            journal_lecteur("lecteur : parcours non arrêté : " + r.error());
        enfant->attendre();
    }
}

} // namespace zizuze::lecteur
