#include "client_tls.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include <openssl/ssl.h>

namespace zizuze::test {

int connecter(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

EchangeTls echange_tls(std::uint16_t port, const std::string& debut, std::chrono::milliseconds pause,
                       const std::optional<std::string>& suite, bool couper)
{
    EchangeTls e;
    const int fd = connecter(port);
    if (fd < 0)
        return e;
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
        e.connecte = true;
        SSL_write(ssl, debut.data(), static_cast<int>(debut.size()));
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        if (suite)
            SSL_write(ssl, suite->data(), static_cast<int>(suite->size()));
        if (!couper) {
            char tampon[65536];
            while (true) {
                const int n = SSL_read(ssl, tampon, sizeof tampon);
                if (n <= 0)
                    break;
                e.recu.append(tampon, static_cast<std::size_t>(n));
            }
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return e;
}

ConnexionTls::ConnexionTls(std::uint16_t port, std::uint32_t source)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source != 0) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(source);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&s), sizeof s);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return;
    timeval tv{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    ctx_ = ctx;
    auto* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd_);
    if (SSL_connect(ssl) == 1)
        ssl_ = ssl;
    else
        SSL_free(ssl);
}

ConnexionTls::~ConnexionTls()
{
    SSL_free(static_cast<SSL*>(ssl_));
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    if (fd_ >= 0)
        ::close(fd_);
}

bool ConnexionTls::envoyer(const std::string& octets)
{
    return ssl_ && SSL_write(static_cast<SSL*>(ssl_), octets.data(), static_cast<int>(octets.size())) ==
                       static_cast<int>(octets.size());
}

bool ConnexionTls::envoyer_goutte_a_goutte(const std::string& octets, std::chrono::milliseconds pas,
                                           std::chrono::milliseconds limite)
{
    if (!ssl_)
        return false;
    // The records are made into memory, then sent by hand.
    auto* ssl = static_cast<SSL*>(ssl_);
    BIO* memoire = BIO_new(BIO_s_mem());
    SSL_set0_wbio(ssl, memoire);
    const bool fait = SSL_write(ssl, octets.data(), static_cast<int>(octets.size())) == static_cast<int>(octets.size());
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(memoire, &donnees);
    const std::string records(donnees, static_cast<std::size_t>(std::max(taille, 0L)));
    SSL_set0_wbio(ssl, BIO_new_socket(fd_, BIO_NOCLOSE));
    if (!fait)
        return false;
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (std::size_t i = 0; i < records.size() && std::chrono::steady_clock::now() < fin; ++i) {
        if (::send(fd_, &records[i], 1, MSG_NOSIGNAL) != 1)
            return true;
        // The server says nothing before the request is whole: anything it sends (its close
        // notification, its end) means it let go.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(pas.count())) > 0)
            return true;
    }
    return false;
}

bool ConnexionTls::lire_plus()
{
    if (!ssl_)
        return false;
    char tampon[65536];
    const int n = SSL_read(static_cast<SSL*>(ssl_), tampon, sizeof tampon);
    if (n <= 0)
        return false;
    recu_.append(tampon, static_cast<std::size_t>(n));
    return true;
}

std::string ConnexionTls::lire_reponse(bool tete_seule)
{
    std::size_t fin;
    while ((fin = recu_.find("\r\n\r\n")) == std::string::npos)
        if (!lire_plus())
            return std::exchange(recu_, {});
    std::size_t longueur = 0;
    if (const auto c = recu_.find("Content-Length: "); !tete_seule && c != std::string::npos && c < fin)
        longueur = std::stoul(recu_.substr(c + 16));
    while (recu_.size() < fin + 4 + longueur)
        if (!lire_plus())
            return std::exchange(recu_, {});
    auto reponse = recu_.substr(0, fin + 4 + longueur);
    recu_.erase(0, fin + 4 + longueur);
    return reponse;
}

bool ConnexionTls::fermee_dans(std::chrono::milliseconds delai)
{
    if (!ssl_ || !recu_.empty())
        return false;
    timeval tv{static_cast<time_t>(delai.count() / 1000), static_cast<suseconds_t>((delai.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    const int n = SSL_read(static_cast<SSL*>(ssl_), &c, 1);
    if (n > 0)
        return false;
    const int code = SSL_get_error(static_cast<SSL*>(ssl_), n);
    // A time-out shows as "want read" on a blocking socket: still open.
    return code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE;
}

std::string bonjour_client_tls()
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* entree = BIO_new(BIO_s_mem());
    BIO* sortie = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, entree, sortie);
    SSL_connect(ssl); // writes the first message, then wants the server's answer
    char* octets = nullptr;
    const long n = BIO_get_mem_data(sortie, &octets);
    std::string bonjour(octets, static_cast<std::size_t>(n));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return bonjour;
}

} // namespace zizuze::test
