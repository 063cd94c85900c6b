// A TCP port on 127.0.0.1 that is free (nothing listens) or listening (connections are
// accepted by the system and never answered), for the probes of plain-http sites.
#pragma once

#include <cstdint>
#include <string>

#include "support/environnement.hpp"

namespace zizuze::test {

class PortLocal {
public:
    PortLocal();  // a port nobody listens on
    ~PortLocal();
    PortLocal(const PortLocal&) = delete;
    PortLocal& operator=(const PortLocal&) = delete;

    std::uint16_t port() const { return port_; }
    std::string origine() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Listens on the port from now on; false when the system refused.
    bool ecouter();
    // From now on a connection to the port is neither accepted nor refused (its queue is full
    // and the system drops what comes), so that a probe waits out its whole delay.
    bool se_taire();

private:
    std::uint16_t port_ = 0;
    int fd_ = -1;
    int client_ = -1;
};

// The program in X windows with its site at `port`, in a UTF-8 locale every system has (so
// that the X tools read the titles).
void preparer_sans_site(EnvironnementIsole& env, const PortLocal& port);

} // namespace zizuze::test
