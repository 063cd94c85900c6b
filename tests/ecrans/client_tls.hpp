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

// The bytes of a TLS client's first message (ClientHello record), to send by hand.
std::string bonjour_client_tls();

} // namespace zizuze::test
