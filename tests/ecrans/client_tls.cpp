#include "client_tls.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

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
