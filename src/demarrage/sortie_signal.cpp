#include "demarrage/sortie_signal.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "documents/etat.hpp"
#include "documents/sortes.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::demarrage {

namespace {

// What the pipe carries besides a signal number.
constexpr unsigned char FIN_DE_SESSION = 0xfe;
constexpr unsigned char ARRET_DU_GUETTEUR = 0xff;

// Written once before the handlers exist; read by them afterwards.
int tube_lecture = -1;
int tube_ecriture = -1;
pid_t processus = 0;
std::atomic<bool> signal_recu{false};
std::atomic<bool> arret{false};

std::mutex m_guetteur;
std::optional<plateforme::Fil> guetteur;

sigset_t signaux_de_sortie()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGHUP);
    return s;
}

// The windows whose page last said its document was modified.
std::set<std::string> documents_modifies(const cadre::Application& appli, documents::DocumentsAPart& d)
{
    std::set<std::string> r;
    auto etats = *d.etats.verrouiller();
    for (const auto& label : appli.fenetres()) {
        auto sorte = documents::sorte_de_document(label);
        if (sorte == documents::SorteDocument::aucune || sorte == documents::SorteDocument::archive ||
            sorte == documents::SorteDocument::note)
            continue;
        if (auto e = etats.find(label); e != etats.end() && e->second.modifie)
            r.insert(label);
    }
    return r;
}

void garder_brouillons(const cadre::Application& appli, std::chrono::milliseconds delai)
{
    auto d = appli.etat<documents::DocumentsAPart>();
    if (!d)
        return;
    auto attendus = documents_modifies(appli, *d);
    if (attendus.empty())
        return;
    documents::ReleveDocuments releve;
    releve.jeton = coquille::jeton_hasard();
    releve.attendus = attendus;
    const nlohmann::json detail = {{"jeton", releve.jeton}, {"raison", "maj"}};
    {
        auto g = d->releve.verrouiller();
        // An update restart asking at the same moment keeps its own request.
        if (*g)
            return;
        *g = std::move(releve);
    }
    for (const auto& label : attendus)
        if (auto f = appli.fenetre(label))
            (void)f->emettre("document-noter", detail);
    const auto fin = std::chrono::steady_clock::now() + delai;
    auto complet = [&] {
        auto g = d->releve.verrouiller();
        if (!*g)
            return true;
        for (const auto& label : attendus)
            if (!(*g)->notes.contains(label) && appli.fenetre(label))
                return false;
        return true;
    };
    while (!complet() && std::chrono::steady_clock::now() < fin && !arret.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::size_t notes = 0;
    {
        auto g = d->releve.verrouiller();
        if (*g)
            for (const auto& label : attendus)
                if ((*g)->notes.contains(label))
                    ++notes;
        g->reset();
    }
    std::fprintf(stderr, "sortie : brouillons gardés pour %zu document(s) modifié(s) sur %zu\n", notes, attendus.size());
}

void gestionnaire(int signal)
{
    const int e = errno;
    // A child between its fork and its exec still has this handler: it takes the default.
    if (::getpid() != processus) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        errno = e;
        return;
    }
    // The clean-up hangs or the user insists: children go with the process.
    if (signal_recu.exchange(true))
        ::_exit(128 + signal);
    const unsigned char c = static_cast<unsigned char>(signal);
    (void)!::write(tube_ecriture, &c, 1);
    errno = e;
}

void ecrire_au_guetteur(unsigned char c)
{
    if (tube_ecriture >= 0)
        (void)!::write(tube_ecriture, &c, 1);
}

void guetter(cadre::Application appli)
{
    // This thread is the one of ours that takes the signals (the handler runs here).
    const sigset_t s = signaux_de_sortie();
    (void)pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
    for (;;) {
        unsigned char c = 0;
        const ssize_t n = ::read(tube_lecture, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == ARRET_DU_GUETTEUR || arret.load())
            break;
        if (c == FIN_DE_SESSION) {
            std::fprintf(stderr, "sortie demandée par la fin de la session\n");
        } else {
            const char* nom = sigabbrev_np(c);
            std::fprintf(stderr, "sortie demandée par SIG%s\n", nom ? nom : "?");
        }
        std::fflush(stderr);
        quitter_sans_question(appli);
    }
    // Back to the mask of the other threads: a late signal waits in the pipe, unread.
    (void)pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

} // namespace

void preparer_signaux_de_sortie()
{
    processus = ::getpid();
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "signaux de sortie non gérés : %s\n", std::strerror(errno));
        return;
    }
    // A full pipe never blocks a handler: one byte is enough to quit.
    (void)::fcntl(tube[1], F_SETFL, O_NONBLOCK);
    tube_lecture = tube[0];
    tube_ecriture = tube[1];
    const sigset_t s = signaux_de_sortie();
    (void)pthread_sigmask(SIG_BLOCK, &s, nullptr);
    struct sigaction action{};
    action.sa_handler = gestionnaire;
    action.sa_mask = s;
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        (void)::sigaction(signal, &action, nullptr);
}

void surveiller_signaux_de_sortie(const cadre::Application& appli)
{
    if (tube_lecture < 0)
        return;
    std::lock_guard l(m_guetteur);
    if (guetteur || arret.load())
        return;
    auto fil = plateforme::Fil::lancer("signaux-sortie", [appli] { guetter(appli); });
    if (!fil) {
        std::fprintf(stderr, "signaux de sortie non surveillés : %s\n", fil.error().c_str());
        return;
    }
    guetteur = std::move(*fil);
}

void demander_sortie_de_session()
{
    ecrire_au_guetteur(FIN_DE_SESSION);
}

void finir_signaux_de_sortie()
{
    std::optional<plateforme::Fil> fil;
    {
        std::lock_guard l(m_guetteur);
        arret.store(true);
        fil = std::move(guetteur);
        guetteur.reset();
    }
    if (!fil)
        return;
    ecrire_au_guetteur(ARRET_DU_GUETTEUR);
    fil->joindre();
}

void quitter_sans_question(const cadre::Application& appli, std::chrono::milliseconds delai)
{
    garder_brouillons(appli, delai);
    // A quit with a code asks no page and no question; the usual clean-up follows.
    appli.quitter(0);
}

} // namespace zizuze::demarrage
