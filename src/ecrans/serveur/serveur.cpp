#include "ecrans/serveur/serveur.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cadre/runtime.hpp"
#include "coquille/systeme.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/http/adresses.hpp"
#include "ecrans/serveur/depot.hpp"
#include "ecrans/serveur/fichiers.hpp"
#include "ecrans/serveur/flux_socket.hpp"
#include "ecrans/serveur/liste.hpp"
#include "ecrans/serveur/memoire_requetes.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::ecrans {

namespace {

using namespace std::chrono;
using namespace std::string_view_literals;

bool coupure(const ErreurFlux& e)
{
    return e.genre == GenreErreurFlux::coupure;
}

std::optional<AdressePair> adresse_de(const sockaddr_storage& s)
{
    AdressePair a;
    if (s.ss_family == AF_INET) {
        a.famille = AF_INET;
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(s);
        std::memcpy(a.octets.data(), &v4.sin_addr, 4);
        return a;
    }
    if (s.ss_family == AF_INET6) {
        a.famille = AF_INET6;
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(s);
        std::memcpy(a.octets.data(), &v6.sin6_addr, 16);
        return a;
    }
    return std::nullopt;
}

bool delai_socket(int fd, int option, milliseconds d)
{
    timeval tv{static_cast<time_t>(d.count() / 1000), static_cast<suseconds_t>((d.count() % 1000) * 1000)};
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// A write to a closed peer gives EPIPE on this thread instead of killing the process.
void bloquer_sigpipe()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

// The fair scheduler's attributes of the calling thread (no wrapper in this C library).
struct AttributsOrdonnanceur {
    std::uint32_t taille = sizeof(AttributsOrdonnanceur);
    std::uint32_t politique = SCHED_OTHER;
    std::uint64_t drapeaux = 0;
    std::int32_t gentillesse = 0;
    std::uint32_t priorite = 0;
    std::uint64_t tranche_ns = 0; // 0: the system's own slice
    std::uint64_t echeance_ns = 0;
    std::uint64_t periode_ns = 0;
};

bool attributs_lire(AttributsOrdonnanceur& a)
{
    return ::syscall(SYS_sched_getattr, 0, &a, static_cast<unsigned>(sizeof a), 0U) == 0;
}

bool attributs_ecrire(const AttributsOrdonnanceur& a)
{
    return ::syscall(SYS_sched_setattr, 0, &a, 0U) == 0;
}

// A connection thread runs a long slice: woken by its client's next request, it waits for
// the running thread's turn to end instead of preempting it, which on a busy machine saves two
// switches per request; unlike a batch thread it still comes before a thread that has had its
// share. A system whose scheduler keeps no slice per thread makes it a batch thread instead.
void tranche_longue()
{
    constexpr std::uint64_t TRANCHE_NS = 10'000'000;
    AttributsOrdonnanceur a;
    a.tranche_ns = TRANCHE_NS;
    AttributsOrdonnanceur lu;
    if (attributs_ecrire(a) && attributs_lire(lu) && lu.politique == SCHED_OTHER && lu.tranche_ns == TRANCHE_NS)
        return;
    const sched_param ordinaire{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &ordinaire);
}

// A long body is written as fast as the client makes room for it: its sender, woken each
// time, takes the core at once again while it lasts (the system's slice, no batch).
class ReveilImmediat {
public:
    ReveilImmediat()
    {
        const AttributsOrdonnanceur ordinaire;
        change_ = attributs_lire(avant_) && (avant_.politique != SCHED_OTHER || avant_.tranche_ns != 0) &&
                  attributs_ecrire(ordinaire);
    }
    ~ReveilImmediat()
    {
        if (change_)
            (void)attributs_ecrire(avant_);
    }
    ReveilImmediat(const ReveilImmediat&) = delete;
    ReveilImmediat& operator=(const ReveilImmediat&) = delete;

private:
    AttributsOrdonnanceur avant_;
    bool change_ = false;
};

// Bodies up to this length go out in a few writes that never wait for the client.
constexpr std::uint64_t CORPS_COURT = 262144;

// Passes everything through and remembers whether any byte was written: a route that fails
// by an exception gets a 500 only while its own answer has not begun. It also tells whether
// the answer ended as its head announced, so that the connection may read another request.
class FluxSuivi : public Flux {
public:
    FluxSuivi(Flux& flux, bool garder_permise, bool tete_seule, PlaceConnexion* place)
        : flux_(flux), place_(place), garder_permise_(garder_permise), tete_seule_(tete_seule)
    {
    }
    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) override
    {
        return flux_.lire(tampon, taille);
    }
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) override
    {
        ecrits_ += octets.size();
        auto r = flux_.ecrire_tout(octets);
        echec_ = echec_ || !r;
        return r;
    }
    std::expected<void, ErreurFlux> vider() override { return flux_.vider(); }
    std::expected<void, ErreurFlux> regler_delai_lecture(milliseconds delai) override
    {
        return flux_.regler_delai_lecture(delai);
    }
    void regler_echeance(std::optional<steady_clock::time_point> echeance) override { flux_.regler_echeance(echeance); }
    // What the connection remembers lasts beyond this request.
    std::unique_ptr<MemoireConnexion>& memoire_connexion() override { return flux_.memoire_connexion(); }
    bool garder_ouverte_permise() const override { return garder_permise_; }
    void tete_annoncee(std::size_t taille_tete, bool garder, std::optional<std::uint64_t> longueur) override
    {
        // The connection's last answer: its slot is free before the client has it.
        if (!garder && place_)
            place_->ceder_pour_finir();
        if (!tete_seule_ && !(longueur && *longueur <= CORPS_COURT) && !reveil_)
            reveil_.emplace();
        garder_ = garder;
        longueur_annoncee_ = longueur.has_value();
        fin_attendue_ = ecrits_ + taille_tete + (tete_seule_ ? 0 : longueur.value_or(0));
    }
    bool ecrit() const { return ecrits_ > 0; }
    // The head gave the body's length and exactly that body followed.
    bool reponse_entiere() const { return longueur_annoncee_ && !echec_ && ecrits_ == fin_attendue_; }
    // The same, and the head said keep-alive.
    bool reponse_complete() const { return garder_ && reponse_entiere(); }

private:
    Flux& flux_;
    PlaceConnexion* place_;
    bool garder_permise_;
    bool tete_seule_;
    std::uint64_t ecrits_ = 0;
    std::uint64_t fin_attendue_ = 0;
    bool garder_ = false;
    bool longueur_annoncee_ = false;
    bool echec_ = false;
    std::optional<ReveilImmediat> reveil_;
};

// A request without a body: nothing of it can be left unread.
bool sans_corps(const RequeteLue& r)
{
    return !r.entete("transfer-encoding") && (!r.entete("content-length") || longueur_annoncee(r) == std::uint64_t{0});
}

// The client said it sends nothing after this request ("Connection: close").
bool fermeture_demandee(const RequeteLue& r)
{
    const auto c = r.entete("connection");
    if (!c)
        return false;
    auto reste = *c;
    while (!reste.empty()) {
        const auto virgule = reste.find(',');
        if (plateforme::egal_sans_casse_ascii(plateforme::rogner_ascii(reste.substr(0, virgule)), "close"))
            return true;
        if (virgule == std::string_view::npos)
            break;
        reste.remove_prefix(virgule + 1);
    }
    return false;
}

// A request after which the connection may stay open: it has no body, did not ask to
// close, and names its host. Bare clients that leave Host out read until the end of the
// stream: they get the close they wait for.
bool requete_sans_suite_imposee(const RequeteLue& r)
{
    return sans_corps(r) && r.entete("host") && !fermeture_demandee(r);
}

void envoyer_426(FluxSocket& flux, const std::string& pair, JournalResume& journal)
{
    const auto r = reponse_erreur(426, "HTTPS exigé : mets à jour l'appli ZIZUZE");
    // The body goes even for HEAD: old apps read it to tell the user to update.
    if (auto e = envoyer_reponse(flux, r, false); !e)
        journal.noter(GenreLigne::reponse_perdue,
                      fmt::format("écrans : réponse 426 non envoyée à {} : {}", pair, e.error().message));
}

// A head that did not come in time: said in the journal, and counted against its address.
void noter_tete_lente(ContexteServeur& contexte, const AdressePair& pair, const std::string& ligne)
{
    noter_coupe(contexte.connexions, pair, contexte.horloge());
    contexte.journal.noter(GenreLigne::tete_lente, ligne);
}

// Requests one kept-alive connection may carry before it closes.
constexpr int REQUETES_PAR_CONNEXION = 100;

// True when the connection ended cleanly after a client said it sends nothing more: its
// last answer went out whole, the TLS close too, and nothing is left to wait for.
bool traiter_tls(FluxSocket& socket, const AdressePair& pair, ContexteServeur& contexte, steady_clock::time_point echeance,
                 PlaceConnexion& place)
{
    // The peer's address is written out only for a line of the journal.
    auto tls = FluxTls::creer(*contexte.tls, socket, DELAI_ENVOI);
    if (!tls) {
        contexte.journal.noter(GenreLigne::tls_impossible,
                               fmt::format("écrans : TLS impossible pour {} : {}", pair.texte(), tls.error()));
        return false;
    }
    auto& flux = **tls;
    std::string deja;
    bool fin_nette = false;
    for (int numero = 1;; ++numero) {
        auto lu = lire_entete_requete(flux, echeance, std::move(deja));
        deja.clear();
        if (auto* refus = std::get_if<RefusTls>(&lu)) {
            noter_refus_tls(contexte.journal, pair.texte(), refus->message);
            break;
        }
        if (auto* statut = std::get_if<std::uint16_t>(&lu)) {
            if (*statut == 408 && !place.cedee())
                noter_tete_lente(contexte, pair,
                                       fmt::format("écrans : {} trop lent pour envoyer sa requête, connexion fermée", pair.texte()));
            else if (*statut == 431)
                (void)envoyer_reponse(flux, reponse_erreur(431, "requête trop longue"), false);
            break;
        }
        place.tete_recue();
        if (auto e = flux.regler_delai_lecture(milliseconds(20000)); !e) {
            fmt::print(stderr, "écrans : délai de lecture non rétabli pour {} : {}\n", pair.texte(), e.error().message);
            break;
        }
        const bool encore = numero < REQUETES_PAR_CONNEXION && !contexte.arret->load();
        auto& tete = std::get<TeteLue>(lu);
        if (!repondre_requete(flux, tete, pair, contexte, encore ? &deja : nullptr, &fin_nette, &contexte.journal,
                              &place))
            break;
        // The next head is read into this one's room.
        tete.tete.assign(deja);
        deja.swap(tete.tete);
        // Between two requests the slot can be taken for a newcomer, and a quiet client is
        // let go without a word.
        place.attendre_requete(socket.fd());
        if (deja.empty() && !flux.attendre_donnees(milliseconds(contexte.delai_repos_ms.load())))
            break;
        echeance = steady_clock::now() + milliseconds(contexte.delai_tete_ms.load());
    }
    // A connection cut to make room or by the stop has nobody left to tell.
    if (place.cedee() || contexte.arret->load())
        return false;
    auto e = flux.fermer();
    if (!e && !coupure(e.error()))
        contexte.journal.noter(GenreLigne::fin_tls,
                               fmt::format("écrans : fin de connexion avec {} : {}", pair.texte(), e.error().message));
    return fin_nette && e.has_value();
}

// The close after a clean end: what already came (the client's own TLS close) is read so
// that closing sends an orderly end, and nothing is waited for — the client has said it
// sends nothing more, and everything it asked for went out.
void fermer_sans_attendre(int fd)
{
    char tampon[4096];
    std::size_t jetes = 0;
    while (jetes <= 65535) {
        const auto n = ::recv(fd, tampon, sizeof tampon, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        jetes += static_cast<std::size_t>(n);
    }
}

// After the last answer: the close may wait up to 500 ms for the client's own, the slot
// already given back unless too many connections are finishing.
void fermer_apres_reponse(PlaceConnexion& place, int fd, bool nette)
{
    place.ceder_pour_finir();
    if (nette)
        fermer_sans_attendre(fd);
    else
        fermer_doucement(fd);
}

void servir_connexion(PlaceConnexion& place, ContexteServeur& contexte, int fd, const AdressePair& pair)
{
    // No Nagle delay and the 120 s send time-out come from the listening socket.
    const auto delai_tete = milliseconds(contexte.delai_tete_ms.load());
    const auto echeance = steady_clock::now() + delai_tete;
    if (!delai_socket(fd, SO_RCVTIMEO, delai_tete)) {
        fmt::print(stderr, "écrans : délai impossible pour {} : {}\n", pair.texte(), texte_erreur_systeme(errno));
        return;
    }
    FluxSocket socket(fd);
    (void)socket.regler_delai_lecture(delai_tete);
    char premier = 0;
    ssize_t n;
    do
        n = ::recv(fd, &premier, 1, MSG_PEEK);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !place.cedee())
        noter_tete_lente(contexte, pair,
                               fmt::format("écrans : {} trop lent pour envoyer sa requête, connexion fermée", pair.texte()));
    if (n <= 0)
        return;
    if (premier == 0x16) {
        const bool nette = traiter_tls(socket, pair, contexte, echeance, place);
        fermer_apres_reponse(place, fd, nette);
        return;
    }
    contexte.journal.noter(GenreLigne::en_clair,
                           fmt::format("écrans : {} parle en clair (appli d'avant le HTTPS) : 426", pair.texte()));
    auto lu = lire_entete_requete(socket, echeance);
    if (const auto* statut = std::get_if<std::uint16_t>(&lu)) {
        if (*statut == 408 && !place.cedee())
            noter_tete_lente(contexte, pair,
                                   fmt::format("écrans : {} trop lent pour envoyer sa requête, connexion fermée", pair.texte()));
        return;
    }
    if (!std::holds_alternative<TeteLue>(lu))
        return;
    place.tete_recue();
    envoyer_426(socket, pair.texte(), contexte.journal);
    fermer_apres_reponse(place, fd, false);
}

// One accepted connection, from its slot to its close: the slot leaves the waiting list
// before the socket is closed.
void servir_acceptee(const std::shared_ptr<ContexteServeur>& contexte, int fd, const sockaddr_storage& s)
{
    const auto pair = adresse_de(s);
    if (!pair || !adresse_privee(pair->famille, pair->octets)) {
        contexte->journal.noter(GenreLigne::refusee, fmt::format("écrans : connexion de {} refusée (adresse publique)",
                                                                 pair ? pair->texte() : "?"));
        ::close(fd);
        return;
    }
    auto place = ecrans_compter_echec(contexte, *pair, fd);
    if (!place) {
        contexte->journal.noter(GenreLigne::refusee,
                                fmt::format("écrans : connexion de {} refusée (trop de connexions)", pair->texte()));
        ::close(fd);
        return;
    }
    {
        auto g = contexte->sockets_ouverts.reprendre([] {});
        g->insert(fd);
        if (contexte->arret->load())
            ::shutdown(fd, SHUT_RDWR); // came in while the stop was under way
    }
    servir_connexion(*place, *contexte, fd, *pair);
    place.reset();
    contexte->sockets_ouverts.reprendre([] {})->erase(fd);
    ::close(fd);
}

// At the stop: every connection still open ends at its next read or write.
void couper_connexions(ContexteServeur& contexte)
{
    auto g = contexte.sockets_ouverts.reprendre([] {});
    for (const int fd : *g)
        ::shutdown(fd, SHUT_RDWR);
}

// Threads waiting on the listening socket, of which the kernel wakes one per connection:
// that thread serves the connection itself, so a request never waits for a hand-over to
// another thread. Two stay waiting when quiet, so that the next connection finds one
// without any thread being woken or started.
constexpr int ACCUEILLANTS_AU_REPOS = 2;
// How long a spare waiting thread stays after the last connection; also bounds how late
// a waiting thread sees the stop should shutting the listening socket not wake it.
constexpr auto ATTENTE_ACCUEIL = seconds(2);

struct Accueil {
    std::shared_ptr<ContexteServeur> contexte;
    int ecoute = -1;
    cadre::Reserve* fils = nullptr; // joined by ecrans_ecouter before it returns
    std::atomic<int> en_accept{0};
};

// One thread's wait for a connection. Each thread registers the listening socket in an
// epoll of its own, exclusively: the kernel offers a connection to the registrations in
// the order they were made and wakes only the first whose thread is waiting. The oldest
// free thread thus takes every connection of a lone phone, with its caches warm, where
// threads blocked in accept would take turns (a quarter more CPU per connection).
class AttenteConnexion {
public:
    explicit AttenteConnexion(int ecoute) : ecoute_(ecoute)
    {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLEXCLUSIVE;
        if (epoll_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, ecoute, &ev) != 0) {
            ::close(epoll_);
            epoll_ = -1;
        }
    }
    ~AttenteConnexion()
    {
        if (epoll_ >= 0)
            ::close(epoll_);
    }
    AttenteConnexion(const AttenteConnexion&) = delete;
    AttenteConnexion& operator=(const AttenteConnexion&) = delete;

    // True when a connection may be waiting, false after `delai` without one; errno is set
    // for a failed wait (-1). Without an epoll (out of descriptors) a plain poll does.
    int attendre(milliseconds delai) const
    {
        const int ms = static_cast<int>(delai.count());
        if (epoll_ >= 0) {
            epoll_event ev{};
            return ::epoll_wait(epoll_, &ev, 1, ms);
        }
        pollfd p{ecoute_, POLLIN, 0};
        return ::poll(&p, 1, ms);
    }

private:
    int ecoute_;
    int epoll_ = -1;
};

void accueillir(const std::shared_ptr<Accueil>& a);

void ajouter_accueillant(const std::shared_ptr<Accueil>& a)
{
    if (a->contexte->arret->load())
        return;
    try {
        a->fils->lancer([a] { accueillir(a); });
    } catch (const std::system_error& e) {
        fmt::print(stderr, "écrans : fil de connexion impossible : {}\n", e.what());
    }
}

void accueillir(const std::shared_ptr<Accueil>& a)
{
    bloquer_sigpipe();
    tranche_longue();
    auto& contexte = a->contexte;
    const AttenteConnexion attente(a->ecoute);
    a->en_accept.fetch_add(1);
    while (!contexte->arret->load()) {
        const int pret = attente.attendre(ATTENTE_ACCUEIL);
        if (contexte->arret->load())
            break;
        if (pret == 0) {
            // Quiet: a spare thread leaves, the resting ones stay.
            int n = a->en_accept.load();
            while (n > ACCUEILLANTS_AU_REPOS && !a->en_accept.compare_exchange_weak(n, n - 1)) {
            }
            if (n > ACCUEILLANTS_AU_REPOS)
                return;
            continue;
        }
        if (pret < 0 && errno == EINTR)
            continue;
        sockaddr_storage s{};
        socklen_t l = sizeof s;
        // The listening socket does not block (another thread may have taken the
        // connection); accept4 gives a blocking socket whatever its mode.
        const int fd = pret < 0 ? -1 : ::accept4(a->ecoute, reinterpret_cast<sockaddr*>(&s), &l, SOCK_CLOEXEC);
        if (fd < 0) {
            const int erreur = errno;
            if (contexte->arret->load())
                break;
            if (erreur == EINTR || erreur == ECONNABORTED || erreur == EAGAIN || erreur == EWOULDBLOCK)
                continue;
            contexte->journal.noter(GenreLigne::refusee,
                                    fmt::format("écrans : connexion refusée par le système : {}", texte_erreur_systeme(erreur)));
            std::this_thread::sleep_for(milliseconds(500));
            continue;
        }
        // The last thread waiting leaves to serve: another one takes its place first.
        if (a->en_accept.fetch_sub(1) == 1)
            ajouter_accueillant(a);
        servir_acceptee(contexte, fd, s);
        a->en_accept.fetch_add(1);
    }
    a->en_accept.fetch_sub(1);
}

} // namespace

void fermer_doucement(int fd)
{
    if (::shutdown(fd, SHUT_WR) != 0)
        return;
    if (!delai_socket(fd, SO_RCVTIMEO, milliseconds(500)))
        return;
    const auto debut = steady_clock::now();
    char tampon[4096];
    std::size_t jetes = 0;
    while (true) {
        const auto n = ::recv(fd, tampon, sizeof tampon, 0);
        if (n <= 0)
            return;
        jetes += static_cast<std::size_t>(n);
        if (jetes > 65535 || steady_clock::now() - debut >= milliseconds(500))
            return;
    }
}

void ecrans_ecouter(std::shared_ptr<ContexteServeur> contexte, int ecoute)
{
    struct Fermer {
        int fd;
        ~Fermer() { ::close(fd); }
    } fermer{ecoute};
    // The threads wait in epoll and accept without blocking: a connection another thread
    // took first leaves the others free at once.
    const int drapeaux = ::fcntl(ecoute, F_GETFL);
    if (drapeaux < 0 || ::fcntl(ecoute, F_SETFL, drapeaux | O_NONBLOCK) != 0) {
        fmt::print(stderr, "écrans : écoute impossible à régler : {}\n", texte_erreur_systeme(errno));
        return;
    }
    // A cut slot's connection may still be ending while its successor starts, hence room
    // for twice the slots, beside the threads waiting in accept.
    cadre::Reserve fils("ecrans-connexion", 2 * CONNEXIONS_MAX + ACCUEILLANTS_AU_REPOS, cadre::Reserve::Fin::jointe);
    auto accueil = std::make_shared<Accueil>();
    accueil->contexte = contexte;
    accueil->ecoute = ecoute;
    accueil->fils = &fils;
    for (int i = 0; i < ACCUEILLANTS_AU_REPOS; ++i)
        ajouter_accueillant(accueil);
    while (!contexte->arret->load()) {
        // Only how late the stop flag is seen, and the journal's summaries.
        std::this_thread::sleep_for(milliseconds(100));
        contexte->journal.vider();
    }
    // Nothing of this server outlives its stop: the threads waiting for connections are woken by
    // the listening socket's shutdown, open connections are cut, every thread is joined.
    ::shutdown(ecoute, SHUT_RDWR);
    couper_connexions(*contexte);
    fils.arreter(seconds(10));
    contexte->journal.vider(steady_clock::now(), true);
}

// ---------------------------------------------------------------- dispatcher

IssueRoute router(Flux& flux, const RequeteLue& r, std::string& debut, ContexteServeur& c, bool jeton_depot)
{
    const auto& chemin = r.chemin;
    const auto route = route_pour(chemin);
    if (route && route->hors_partage) {
        const Profil adulte = Adulte{};
        AppelRoute appel{flux, r, debut, c, r.methode == "GET" || r.methode == "HEAD", adulte, jeton_depot};
        return route->gestionnaire(appel);
    }
    if (!c.actif && chemin != "/zizuze/v1/info")
        return reponse_erreur(403, "le partage vers les écrans est coupé");
    const bool lecture = r.methode == "GET" || r.methode == "HEAD";
    const auto profil = profil_de_requete(jeton_depot, r, c, &flux);
    const bool enfant = std::holds_alternative<Enfant>(profil);
    if (chemin == "/zizuze/v1/fichier" || chemin == "/zizuze/v1/liste") {
        if (!lecture)
            return reponse_erreur(405, "méthode non prise en charge");
        if (jeton_depot)
            return reponse_erreur(403, "ce jeton ne permet pas de lire");
        if (enfant)
            return reponse_erreur(403, "profil enfant : dossier non montré");
        if (chemin == "/zizuze/v1/fichier")
            return route_fichier(flux, r, c);
        return liste_dossier(c, r.parametre("d"));
    }
    if (chemin == "/zizuze/v1/depot") {
        if (r.methode != "POST")
            return reponse_erreur(405, "méthode non prise en charge");
        if (!jeton_depot)
            return reponse_erreur(403, "ce jeton ne permet pas de déposer");
        return route_depot(flux, r, debut, c);
    }
    if (chemin == "/zizuze/v1/info") {
        if (!lecture)
            return reponse_erreur(405, "méthode non prise en charge");
        return reponse_json(200, reponse_info(c));
    }
    if (route) {
        AppelRoute appel{flux, r, debut, c, lecture, profil, jeton_depot};
        return route->gestionnaire(appel);
    }
    return reponse_erreur(404, "inconnu");
}

namespace {

// Guard, credential and route of a parsed request.
IssueRoute router_requete(Flux& flux, const RequeteLue& r, std::string& debut, const AdressePair& pair,
                          ContexteServeur& c)
{
    if (adresse_bloquee_maintenant(c, pair))
        return reponse_erreur(429, "trop d'essais, réessaie dans quelques minutes");
    if (const auto niveau = niveau_acces(r, c.jeton_lecture, c.jeton_depot)) {
        noter_preuve(c.connexions, pair, c.horloge());
        return router(flux, r, debut, c, *niveau == NiveauAcces::Depot);
    }
    const auto route = jeton_porteur(r) ? std::nullopt : route_pour(r.chemin);
    if (!route || !route->par_billet || !r.entete(route->entete_billet)) {
        noter_refus(c, pair);
        return reponse_erreur(401, "jeton refusé");
    }
    const Profil invite = Adulte{};
    AppelRoute appel{flux, r, debut, c, r.methode == "GET" || r.methode == "HEAD", invite, false};
    bool refus = false;
    auto issue = route->par_billet(appel, refus);
    if (refus)
        noter_refus(c, pair);
    return issue;
}

} // namespace

bool repondre_par(Flux& flux, const TeteLue& tete, const AdressePair& pair, const Aiguillage& aiguiller,
                  std::string* suite, bool* fin_nette, JournalResume* journal, PlaceConnexion* place)
{
    if (fin_nette)
        *fin_nette = false;
    // A connection that may go on parses each request into the same place.
    std::optional<RequeteLue> locale;
    RequeteLue* lue = suite ? &memoire_requetes(flux).requete : &locale.emplace();
    const auto parse = lire_requete_dans(tete.tete, *lue);
    if (!parse)
        lue = nullptr;
    IssueRoute issue;
    bool tete_seule = false;
    bool garder_permise = false;
    std::optional<FluxSuivi> suivi;
    // For the journal only: the path without its query, which may carry a ticket.
    const auto methode = [&] { return lue ? std::string_view(lue->methode) : std::string_view(); };
    const auto chemin = [&] { return lue ? std::string_view(lue->chemin) : std::string_view(); };
    if (!lue) {
        issue = reponse_erreur(parse.error(), "requête illisible");
    } else {
        const auto& r = *lue;
        tete_seule = r.methode == "HEAD";
        garder_permise = suite && requete_sans_suite_imposee(r);
        // Without a body, what came after the head is the next request's beginning.
        std::string debut = garder_permise ? std::string() : tete.reste;
        suivi.emplace(flux, garder_permise, tete_seule, place);
        std::optional<std::string> echec;
        try {
            issue = aiguiller(*suivi, r, debut);
        } catch (const std::exception& e) {
            echec = e.what();
        } catch (...) {
            echec = "exception inconnue";
        }
        if (echec) {
            fmt::print(stderr, "écrans : {} {} pour {} : {}\n", methode(), chemin(), pair.texte(), *echec);
            if (suivi->ecrit())
                return false; // the answer had begun: the connection just ends
            issue = reponse_erreur(500, "erreur interne");
        }
    }
    if (auto* reponse = std::get_if<ReponseEcrans>(&issue)) {
        auto& sortie = suivi ? static_cast<Flux&>(*suivi) : flux;
        if (auto e = envoyer_reponse(sortie, *reponse, tete_seule); !e) {
            auto ligne = fmt::format("écrans : réponse {} non envoyée à {} : {}", reponse->statut, pair.texte(),
                                     e.error().message);
            if (journal)
                journal->noter(GenreLigne::reponse_perdue, ligne);
            else
                fmt::print(stderr, "{}\n", ligne);
            return false;
        }
    } else if (auto* erreur = std::get_if<ErreurFlux>(&issue)) {
        if (!coupure(*erreur)) {
            // A client that stalls or breaks its request mid-way can repeat this at will.
            auto ligne = fmt::format("écrans : {} {} pour {} : {}", methode(), chemin(), pair.texte(), erreur->message);
            if (journal)
                journal->noter(GenreLigne::reponse_perdue, ligne);
            else
                fmt::print(stderr, "{}\n", ligne);
        }
        return false;
    }
    if (fin_nette)
        *fin_nette = suivi && sans_corps(*lue) && fermeture_demandee(*lue) && tete.reste.empty() &&
                     suivi->reponse_entiere();
    if (!garder_permise || !suivi->reponse_complete())
        return false;
    *suite = tete.reste;
    return true;
}

bool repondre_requete(Flux& flux, const TeteLue& tete, const AdressePair& pair, ContexteServeur& c,
                      std::string* suite, bool* fin_nette, JournalResume* journal, PlaceConnexion* place)
{
    return repondre_par(
        flux, tete, pair,
        [&](Flux& f, const RequeteLue& r, std::string& debut) { return router_requete(f, r, debut, pair, c); }, suite,
        fin_nette, journal, place);
}

} // namespace zizuze::ecrans
