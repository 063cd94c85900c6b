// Test seam of the own HTTPS client: connections to a given host name go to 127.0.0.1 and a
// chosen port instead of the resolver's answer (like curl's --connect-to). The host name, the
// TLS server name and the certificate check stay those of the address.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::internet {

void internet_essai_connecter_vers(const std::string& hote, std::uint16_t port);
// Several addresses, tried in this order as the resolver's answer would be.
void internet_essai_connecter_vers(const std::string& hote, std::vector<std::uint16_t> ports);
// The time a whole internet_get may take (nullopt: back to 120 s).
void internet_essai_delai_requete(std::optional<std::chrono::milliseconds> delai);
void internet_essai_oublier();

} // namespace zizuze::internet
