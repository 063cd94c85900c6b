// A bare TLS client for the server tests: sends exactly the bytes given (heads that curl
// would never send), optionally stops half-way, and reads the answer until the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zizuze::test {

struct EchangeTls {
    bool connecte = false;
    std::string recu;
};

// A raw TCP connection to the server on loopback; -1 when refused.
int connecter(std::uint16_t port);

// Sends `debut`, then waits `pause` before sending `suite` (when given), then reads all.
// With `couper`, closes right after sending without reading.
EchangeTls echange_tls(std::uint16_t port, const std::string& debut, std::chrono::milliseconds pause = {},
                       const std::optional<std::string>& suite = std::nullopt, bool couper = false);

// A TLS connection kept across requests, optionally from another loopback source address
// (host byte order, 0: any), reading one answer at a time.
class ConnexionTls {
public:
    explicit ConnexionTls(std::uint16_t port, std::uint32_t source = 0);
    ~ConnexionTls();
    ConnexionTls(const ConnexionTls&) = delete;
    ConnexionTls& operator=(const ConnexionTls&) = delete;
    bool connectee() const { return ssl_ != nullptr; }
    bool envoyer(const std::string& octets);
    // Sends the TLS records of `octets` one byte every `pas`, until they are all sent, the
    // server sends something (its close), or `limite` has passed; true when the server
    // closed first.
    bool envoyer_goutte_a_goutte(const std::string& octets, std::chrono::milliseconds pas,
                                 std::chrono::milliseconds limite);
    // The next answer: its head, then the body its Content-Length gives (none for the
    // answer to a HEAD); what came before the end of the stream when it ends first.
    std::string lire_reponse(bool tete_seule = false);
    // True when the server ends the stream within `delai` with nothing more to read.
    bool fermee_dans(std::chrono::milliseconds delai);

private:
    // Reads more into `recu_`; false at the end of the stream or on an error.
    bool lire_plus();
    int fd_ = -1;
    void* ctx_ = nullptr;
    void* ssl_ = nullptr;
    std::string recu_;
};

// The bytes of a TLS client's first message (ClientHello record), to send by hand.
std::string bonjour_client_tls();

} // namespace zizuze::test
