// A scripted WebSocket peer on a loopback socket: it answers the opening as told, then runs
// the test's script on the raw socket (frames built and read by hand, independently of ours).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace zizuze::test {

struct TrameLue {
    bool fin = false;
    std::uint8_t opcode = 0;
    bool masquee = false;
    std::string charge; // unmasked
};

class Pair {
public:
    explicit Pair(int fd) : fd_(fd) {}
    std::string lire_tete();
    void envoyer(const std::string& octets);
    // None when nothing comes within `ms` or the peer closed.
    std::optional<TrameLue> lire_trame(int ms = 5000);
    int fd() const { return fd_; }

private:
    bool lire_exact(char* o, std::size_t n, int ms);
    int fd_;
};

// An unmasked server frame; `long64` forces the 64-bit length form.
std::string trame_serveur(std::uint8_t opcode, const std::string& charge, bool fin = true, bool long64 = false);
// Base64 of SHA-1(key + GUID), computed here on its own.
std::string accept_de(const std::string& cle);

class PairScripte {
public:
    // `reponse` builds the answer head from the request's key (default: a right 101).
    PairScripte(std::function<void(Pair&)> script,
                std::function<std::string(const std::string& cle)> reponse = {});
    ~PairScripte();
    std::uint16_t port() const { return port_; }
    // Waits for the script's end; the request head is then complete.
    void attendre();
    const std::string& requete() const { return requete_; }

private:
    int ecoute_ = -1;
    std::uint16_t port_ = 0;
    std::string requete_;
    std::thread fil_;
};

} // namespace zizuze::test
