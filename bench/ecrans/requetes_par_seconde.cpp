// Load client for the benchmark: `clients` threads, each a device of its own (source address
// 127.0.0.(10 + n)), open a new TCP connection, make a full TLS handshake (no session
// reuse), send one GET and read the answer to the end of the connection, again and again
// for `secondes`. Prints the requests per second that came
// back "200 OK", the failures, and the number of requests that came back.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool une_requete(SSL_CTX* ctx, std::uint16_t port, const std::string& requete, int appareil)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int oui = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000000u + 10u + static_cast<unsigned>(appareil));
    ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, requete.data(), static_cast<int>(requete.size())) > 0) {
            std::string recu;
            char tampon[16384];
            int n;
            while ((n = SSL_read(ssl, tampon, sizeof tampon)) > 0)
                recu.append(tampon, static_cast<std::size_t>(n));
            ok = recu.starts_with("HTTP/1.1 200");
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    ::close(fd);
    ERR_clear_error();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage : requetes_par_seconde <port> <chemin> <clients> <secondes> [en-tête]...\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const std::string chemin = argv[2];
    const int clients = std::atoi(argv[3]);
    const double secondes = std::atof(argv[4]);
    std::string requete = "GET " + chemin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (int i = 5; i < argc; ++i)
        requete += std::string(argv[i]) + "\r\n";
    requete += "\r\n";

    std::signal(SIGPIPE, SIG_IGN); // a refused connection is a failure, not the end of the client
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    std::atomic<long> reussies{0}, echecs{0};
    const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondes);
    const auto debut = std::chrono::steady_clock::now();
    std::vector<std::thread> fils;
    for (int i = 0; i < clients; ++i)
        fils.emplace_back([&, i] {
            while (std::chrono::steady_clock::now() < fin)
                (une_requete(ctx, port, requete, i) ? reussies : echecs).fetch_add(1);
        });
    for (auto& f : fils)
        f.join();
    const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
    std::printf("%.1f %ld %ld\n", static_cast<double>(reussies.load()) / duree.count(), echecs.load(), reussies.load());
    SSL_CTX_free(ctx);
    return 0;
}
