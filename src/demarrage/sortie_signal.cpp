#include "demarrage/sortie_signal.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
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
    while (!complet() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    d->releve.verrouiller()->reset();
}

void attendre_signaux(cadre::Application appli)
{
    const sigset_t attendus = signaux_de_sortie();
    bool premier = true;
    for (;;) {
        int signal = 0;
        if (sigwait(&attendus, &signal) != 0)
            continue;
        if (!premier) {
            // The clean-up hangs or the user insists: children go with the process.
            ::_exit(128 + signal);
        }
        premier = false;
        const char* nom = sigabbrev_np(signal);
        std::fprintf(stderr, "sortie demandée par SIG%s\n", nom ? nom : "?");
        std::fflush(stderr);
        try {
            appli.runtime().lancer([appli] { quitter_sans_question(appli); });
        } catch (const std::system_error&) {
            appli.quitter(0);
        }
    }
}

} // namespace

void bloquer_signaux_de_sortie()
{
    const sigset_t s = signaux_de_sortie();
    (void)pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void surveiller_signaux_de_sortie(const cadre::Application& appli)
{
    auto fil = plateforme::Fil::lancer("signaux-sortie", [appli] { attendre_signaux(appli); });
    if (!fil) {
        std::fprintf(stderr, "signaux de sortie non surveillés : %s\n", fil.error().c_str());
        return;
    }
    fil->detacher();
}

void quitter_sans_question(const cadre::Application& appli, std::chrono::milliseconds delai)
{
    garder_brouillons(appli, delai);
    // A quit with a code asks no page and no question; the usual clean-up follows.
    appli.quitter(0);
}

} // namespace zizuze::demarrage
