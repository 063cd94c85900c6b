#include "relais/lien.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <thread>

#include <fmt/core.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/serveur/flux_socket.hpp"
#include "ecrans/session_tls.hpp"
#include "internet/internet_tls.hpp"
#include "relais/trame.hpp"

namespace zizuze::relais {

namespace {

using namespace std::chrono;

ecrans::ErreurFlux invalide(std::string m)
{
    return ecrans::ErreurFlux{ecrans::GenreErreurFlux::donnees_invalides, std::move(m)};
}

bool delai_socket(int fd, int option, std::uint64_t ms)
{
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

class TransportSocket : public Transport {
public:
    explicit TransportSocket(int fd) : fd_(fd) {}
    ~TransportSocket() override { ::close(fd_); }
    std::expected<std::size_t, ecrans::ErreurFlux> lire(char* tampon, std::size_t taille) override
    {
        return ecrans::recevoir_socket(fd_, tampon, taille);
    }
    std::expected<void, ecrans::ErreurFlux> ecrire_tout(std::string_view o) override { return ecrans::envoyer_socket(fd_, o); }
    std::expected<void, ecrans::ErreurFlux> regler_delai_lecture(std::uint64_t ms) override
    {
        if (!delai_socket(fd_, SO_RCVTIMEO, ms))
            return std::unexpected(ecrans::erreur_systeme_flux(errno));
        return {};
    }
    std::expected<void, ecrans::ErreurFlux> regler_delai_ecriture(std::uint64_t ms) override
    {
        if (!delai_socket(fd_, SO_SNDTIMEO, ms))
            return std::unexpected(ecrans::erreur_systeme_flux(errno));
        return {};
    }
    void couper() override { ::shutdown(fd_, SHUT_RDWR); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A TLS client session over a blocking socket whose time-outs bound each wait.
class TransportTls : public Transport {
public:
    TransportTls(std::unique_ptr<TransportSocket> socket, SSL* ssl)
        : socket_(std::move(socket)), session_(ssl, ecrans::ModeTls::bloquant)
    {
    }
    std::expected<std::size_t, ecrans::ErreurFlux> lire(char* tampon, std::size_t taille) override
    {
        return session_.lire(tampon, taille);
    }
    std::expected<void, ecrans::ErreurFlux> ecrire_tout(std::string_view o) override { return session_.ecrire_tout(o); }
    std::expected<void, ecrans::ErreurFlux> regler_delai_lecture(std::uint64_t ms) override
    {
        return socket_->regler_delai_lecture(ms);
    }
    std::expected<void, ecrans::ErreurFlux> regler_delai_ecriture(std::uint64_t ms) override
    {
        return socket_->regler_delai_ecriture(ms);
    }
    void couper() override { socket_->couper(); }

private:
    std::unique_ptr<TransportSocket> socket_;
    ecrans::SessionTls session_; // freed before the socket closes
};

// Connect with a deadline: non-blocking connect, poll, then back to blocking.
const char* const ARRET_DEMANDE = "arrêt demandé";
constexpr std::uint64_t TRANCHE_MS = 100;

bool arrete(const std::atomic<bool>* arret)
{
    return arret && arret->load();
}

std::expected<int, std::string> connecter(const addrinfo& a, const std::atomic<bool>* arret)
{
    const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
    if (fd < 0)
        return std::unexpected(ecrans::texte_erreur_systeme(errno));
    auto echouer = [fd](int e) {
        ::close(fd);
        return std::unexpected(ecrans::texte_erreur_systeme(e));
    };
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            return echouer(errno);
        pollfd p{fd, POLLOUT, 0};
        const auto fin = steady_clock::now() + seconds(10);
        while (true) {
            if (arrete(arret)) {
                ::close(fd);
                return std::unexpected(std::string(ARRET_DEMANDE));
            }
            const auto reste = duration_cast<milliseconds>(fin - steady_clock::now()).count();
            if (reste <= 0)
                return echouer(ETIMEDOUT);
            const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(reste, TRANCHE_MS)));
            if (n > 0)
                break;
            if (n < 0 && errno != EINTR)
                return echouer(errno);
        }
        int err = 0;
        socklen_t l = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l) != 0)
            return echouer(errno);
        if (err != 0)
            return echouer(err);
    }
    const int f = ::fcntl(fd, F_GETFL);
    if (f < 0 || ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK) != 0)
        return echouer(errno);
    return fd;
}

bool adresse_ipv4(const std::string& hote)
{
    in_addr a{};
    return inet_pton(AF_INET, hote.c_str(), &a) == 1;
}

} // namespace

// A host that cannot be a TLS server name: empty labels, labels over 63 bytes or with a
// dash at an end, names over 253 bytes, or all-numeric names that are not an IPv4 address.
bool relais_nom_dns(const std::string& hote)
{
    if (hote.empty() || hote.size() > 253)
        return false;
    if (adresse_ipv4(hote))
        return true;
    std::size_t debut = 0;
    bool lettre = false;
    while (true) {
        const auto fin = hote.find('.', debut);
        const auto etiquette = std::string_view(hote).substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
        if (etiquette.empty() || etiquette.size() > 63 || etiquette.front() == '-' || etiquette.back() == '-')
            return false;
        for (char c : etiquette)
            lettre = lettre || !(c >= '0' && c <= '9');
        if (fin == std::string::npos)
            break;
        debut = fin + 1;
    }
    return lettre;
}

std::unique_ptr<Transport> transport_socket(int fd)
{
    return std::make_unique<TransportSocket>(fd);
}

std::string ErreurOuverture::texte() const
{
    if (statut_refus)
        return fmt::format("refusé ({})", *statut_refus);
    return message;
}

LienRelais::LienRelais(std::unique_ptr<Transport> t, std::string debut)
    : transport(std::move(t)), recu(std::move(debut)), derniere_activite(steady_clock::now())
{
}

std::expected<LienRelais, ErreurOuverture> relais_ouvrir(const AdresseRelais& adresse, std::string_view requete,
                                                         std::string_view jeton, const std::atomic<bool>* arret)
{
    auto es = [](std::string m) { return std::unexpected(ErreurOuverture{std::nullopt, std::move(m)}); };
    addrinfo indices{};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    addrinfo* liste = nullptr;
    const auto port = std::to_string(adresse.port);
    if (const int rc = ::getaddrinfo(adresse.hote.c_str(), port.c_str(), &indices, &liste); rc != 0)
        return es(rc == EAI_NONAME ? "aucune adresse" : gai_strerror(rc));
    std::string derniere = "aucune adresse";
    int fd = -1;
    for (auto* a = liste; a; a = a->ai_next) {
        auto c = connecter(*a, arret);
        if (c) {
            fd = *c;
            break;
        }
        derniere = c.error();
        if (arrete(arret))
            break;
    }
    ::freeaddrinfo(liste);
    if (fd < 0)
        return es(derniere);
    const int oui = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
    auto socket = std::make_unique<TransportSocket>(fd);
    // Reads of the opening wait in slices so that a stop is seen; the link then gets 10 s.
    if (!delai_socket(fd, SO_RCVTIMEO, TRANCHE_MS) || !delai_socket(fd, SO_SNDTIMEO, 10000))
        return es(ecrans::texte_erreur_systeme(errno));
    if (!adresse.tls)
        return relais_poignee(std::move(socket), adresse, requete, jeton, arret);

    if (!relais_nom_dns(adresse.hote))
        return es("invalid dns name");
    auto config = internet::internet_config_tls();
    if (!config)
        return es(config.error());
    ERR_clear_error();
    SSL* ssl = SSL_new((*config)->contexte());
    if (!ssl)
        return es(ecrans::texte_erreur_openssl("session TLS impossible"));
    bool pret = SSL_set_fd(ssl, fd) == 1;
    if (pret && adresse_ipv4(adresse.hote))
        pret = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), adresse.hote.c_str()) == 1;
    else if (pret)
        pret = SSL_set_tlsext_host_name(ssl, adresse.hote.c_str()) == 1 && SSL_set1_host(ssl, adresse.hote.c_str()) == 1;
    if (!pret) {
        SSL_free(ssl);
        return es(ecrans::texte_erreur_openssl("session TLS impossible"));
    }
    const auto fin_tls = steady_clock::now() + seconds(10);
    while (true) {
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_connect(ssl);
        if (rc == 1)
            break;
        const int e = errno;
        const int code = SSL_get_error(ssl, rc);
        if (code == SSL_ERROR_SYSCALL && e == EINTR)
            continue;
        // A slice ran out: again, unless stopped or past the 10 s.
        if ((code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) && !arrete(arret) &&
            steady_clock::now() < fin_tls)
            continue;
        if (arrete(arret)) {
            SSL_free(ssl);
            return es(ARRET_DEMANDE);
        }
        std::string m = code == SSL_ERROR_SSL ? ecrans::texte_erreur_openssl("erreur TLS")
                        : code == SSL_ERROR_SYSCALL && e != 0 ? ecrans::texte_erreur_systeme(e)
                        : code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE ? std::string("délai dépassé")
                                                                                       : std::string("erreur TLS");
        SSL_free(ssl);
        return es(m);
    }
    return relais_poignee(std::make_unique<TransportTls>(std::move(socket), ssl), adresse, requete, jeton, arret);
}

std::expected<LienRelais, ErreurOuverture> relais_poignee(std::unique_ptr<Transport> transport,
                                                          const AdresseRelais& adresse, std::string_view requete,
                                                          std::string_view jeton, const std::atomic<bool>* arret)
{
    auto es = [](std::string m) { return std::unexpected(ErreurOuverture{std::nullopt, std::move(m)}); };
    auto refus = [](std::uint16_t s) { return std::unexpected(ErreurOuverture{s, {}}); };
    std::array<std::uint8_t, 16> hasard{};
    if (const int e = coquille::octets_hasard(hasard); e != 0)
        return es(ecrans::texte_erreur_systeme(e));
    const auto cle = coquille::base64_standard(hasard);
    const bool defaut = adresse.port == (adresse.tls ? 443 : 80);
    const auto hote = defaut ? adresse.hote : fmt::format("{}:{}", adresse.hote, adresse.port);
    const auto demande = fmt::format("GET {}{} HTTP/1.1\r\nHost: {}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Key: {}\r\nSec-WebSocket-Version: 13\r\n"
                                     "Authorization: Bearer {}\r\nUser-Agent: {}\r\n\r\n",
                                     adresse.chemin, requete, hote, cle, jeton, internet::internet_agent_utilisateur());
    if (auto e = transport->ecrire_tout(demande); !e)
        return es(e.error().message);
    std::string tampon;
    char lu[2048];
    std::size_t fin = std::string::npos;
    if (auto e = transport->regler_delai_lecture(TRANCHE_MS); !e)
        return es(e.error().message);
    const auto limite = steady_clock::now() + seconds(10);
    while (true) {
        if (tampon.size() > 3) {
            fin = tampon.find("\r\n\r\n");
            if (fin != std::string::npos)
                break;
            if (tampon.size() > 8192)
                return refus(0);
        }
        auto n = transport->lire(lu, sizeof lu);
        if (!n && n.error().genre == ecrans::GenreErreurFlux::delai && steady_clock::now() < limite) {
            if (arrete(arret))
                return es(ARRET_DEMANDE);
            continue;
        }
        if (!n)
            return es(n.error().message);
        if (*n == 0)
            return es("fermé pendant la poignée de main");
        tampon.append(lu, *n);
    }
    const auto tete = coquille::texte_depuis_octets(std::string_view(tampon).substr(0, fin));
    if (const auto statut = statut_poignee(tete); statut != 101)
        return refus(statut);
    if (!relais_accept_conforme(tete, cle_accept_attendue(cle)))
        return refus(0);
    if (auto e = transport->regler_delai_lecture(10000); !e)
        return es(e.error().message);
    return LienRelais(std::move(transport), tampon.substr(fin + 4));
}

std::expected<void, ecrans::ErreurFlux> relais_appliquer_delais(LienRelais& l)
{
    const auto lecture = l.delais->lecture_ms.load();
    const auto ecriture = l.delais->ecriture_ms.load();
    if (lecture != l.lecture_appliquee)
        if (auto e = l.transport->regler_delai_lecture(lecture); !e)
            return e;
    if (ecriture != l.ecriture_appliquee)
        if (auto e = l.transport->regler_delai_ecriture(ecriture); !e)
            return e;
    l.lecture_appliquee = lecture;
    l.ecriture_appliquee = ecriture;
    return {};
}

std::expected<void, ecrans::ErreurFlux> relais_ecrire_trame(LienRelais& l, std::uint8_t opcode, std::string_view charge)
{
    if (auto e = relais_appliquer_delais(l); !e)
        return e;
    // No weaker mask: a frame the relay might see unmasked is not sent at all.
    std::array<std::uint8_t, 4> masque{};
    if (const int e = coquille::octets_hasard(masque); e != 0)
        return std::unexpected(ecrans::ErreurFlux{ecrans::GenreErreurFlux::autre, ecrans::texte_erreur_systeme(e)});
    return l.transport->ecrire_tout(coder_trame(opcode, charge, masque));
}

void relais_envoyer_fermeture(LienRelais& l, std::uint16_t code, std::string_view raison)
{
    if (l.fermeture_envoyee)
        return;
    l.fermeture_envoyee = true;
    std::string charge;
    charge.push_back(static_cast<char>(code >> 8));
    charge.push_back(static_cast<char>(code & 0xff));
    charge.append(raison);
    (void)relais_ecrire_trame(l, FERMETURE, charge);
}

void relais_couper_socket(LienRelais& l)
{
    l.transport->couper();
}

std::expected<MessageRelais, ecrans::ErreurFlux> relais_lire_message(LienRelais& l)
{
    char lu[16384];
    while (true) {
        auto ev = consommer_trame(l.recu, l.en_cours);
        if (!ev)
            return std::unexpected(invalide(ev.error()));
        if (std::holds_alternative<PlusDOctets>(*ev)) {
            if (auto e = relais_appliquer_delais(l); !e)
                return std::unexpected(e.error());
            auto n = l.transport->lire(lu, sizeof lu);
            if (!n)
                return std::unexpected(n.error());
            if (*n == 0)
                return std::unexpected(ecrans::ErreurFlux{ecrans::GenreErreurFlux::autre, "lien fermé"});
            l.derniere_activite = steady_clock::now();
            l.recu.append(lu, *n);
            continue;
        }
        if (std::holds_alternative<Fragment>(*ev))
            continue;
        if (auto* t = std::get_if<Texte>(&*ev))
            return std::move(*t);
        if (auto* b = std::get_if<Binaire>(&*ev))
            return std::move(*b);
        auto& controle = std::get<Controle>(*ev);
        if (controle.opcode == FERMETURE) {
            auto [code, raison] = lire_fermeture(controle.charge);
            if (!l.fermeture_envoyee) {
                l.fermeture_envoyee = true;
                std::string echo;
                if (code != 1005) {
                    echo.push_back(static_cast<char>(code >> 8));
                    echo.push_back(static_cast<char>(code & 0xff));
                }
                (void)relais_ecrire_trame(l, FERMETURE, echo);
            }
            return Fermeture{code, std::move(raison)};
        }
        if (controle.opcode == PING && !l.fermeture_envoyee)
            if (auto e = relais_ecrire_trame(l, PONG, controle.charge); !e)
                return std::unexpected(e.error());
    }
}

void attendre_sauf_arret(const std::atomic<bool>& arret, std::chrono::nanoseconds duree)
{
    const auto fin = steady_clock::now() + duree;
    while (!arret.load()) {
        const auto reste = fin - steady_clock::now();
        if (reste <= nanoseconds(0))
            return;
        std::this_thread::sleep_for(std::min<nanoseconds>(reste, milliseconds(100)));
    }
}

} // namespace zizuze::relais
