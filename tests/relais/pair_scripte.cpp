#include "pair_scripte.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace zizuze::test {

bool Pair::lire_exact(char* o, std::size_t n, int ms)
{
    while (n > 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        const auto r = ::recv(fd_, o, n, 0);
        if (r <= 0)
            return false;
        o += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string Pair::lire_tete()
{
    std::string t;
    char c;
    while (t.size() < 65536 && !t.ends_with("\r\n\r\n") && lire_exact(&c, 1, 5000))
        t += c;
    return t;
}

void Pair::envoyer(const std::string& o)
{
    std::size_t fait = 0;
    while (fait < o.size()) {
        const auto n = ::send(fd_, o.data() + fait, o.size() - fait, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        fait += static_cast<std::size_t>(n);
    }
}

std::optional<TrameLue> Pair::lire_trame(int ms)
{
    unsigned char h[2];
    if (!lire_exact(reinterpret_cast<char*>(h), 2, ms))
        return std::nullopt;
    TrameLue t;
    t.fin = h[0] & 0x80;
    t.opcode = h[0] & 0x0f;
    t.masquee = h[1] & 0x80;
    std::uint64_t n = h[1] & 0x7f;
    if (n >= 126) {
        unsigned char l[8];
        const std::size_t k = n == 126 ? 2 : 8;
        if (!lire_exact(reinterpret_cast<char*>(l), k, ms))
            return std::nullopt;
        n = 0;
        for (std::size_t i = 0; i < k; ++i)
            n = (n << 8) | l[i];
    }
    unsigned char m[4] = {};
    if (t.masquee && !lire_exact(reinterpret_cast<char*>(m), 4, ms))
        return std::nullopt;
    t.charge.resize(n);
    if (n && !lire_exact(t.charge.data(), n, ms))
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        t.charge[i] = static_cast<char>(static_cast<unsigned char>(t.charge[i]) ^ m[i % 4]);
    return t;
}

std::string trame_serveur(std::uint8_t opcode, const std::string& charge, bool fin, bool long64)
{
    std::string t;
    t += static_cast<char>((fin ? 0x80 : 0) | opcode);
    const auto n = charge.size();
    if (!long64 && n <= 125) {
        t += static_cast<char>(n);
    } else if (!long64 && n <= 65535) {
        t += static_cast<char>(126);
        t += static_cast<char>(n >> 8);
        t += static_cast<char>(n & 0xff);
    } else {
        t += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            t += static_cast<char>((std::uint64_t(n) >> (8 * i)) & 0xff);
    }
    return t + charge;
}

std::string accept_de(const std::string& cle)
{
    const auto texte = cle + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char e[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), e);
    unsigned char b[64] = {};
    const int n = EVP_EncodeBlock(b, e, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
}

PairScripte::PairScripte(std::function<void(Pair&)> script, std::function<std::string(const std::string&)> reponse)
{
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ecoute_, 4) != 0 ||
        ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        throw std::runtime_error("écoute de test impossible");
    port_ = ntohs(a.sin_port);
    if (!reponse)
        reponse = [](const std::string& cle) {
            return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: " + accept_de(cle) + "\r\n\r\n";
        };
    fil_ = std::thread([this, script = std::move(script), reponse = std::move(reponse)] {
        const int fd = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Pair p(fd);
        requete_ = p.lire_tete();
        std::string cle;
        if (const auto i = requete_.find("Sec-WebSocket-Key: "); i != std::string::npos)
            cle = requete_.substr(i + 19, requete_.find("\r\n", i) - i - 19);
        p.envoyer(reponse(cle));
        script(p);
        ::close(fd);
    });
}

void PairScripte::attendre()
{
    if (fil_.joinable())
        fil_.join();
}

PairScripte::~PairScripte()
{
    ::shutdown(ecoute_, SHUT_RDWR);
    if (fil_.joinable())
        fil_.join();
    ::close(ecoute_);
}

} // namespace zizuze::test
