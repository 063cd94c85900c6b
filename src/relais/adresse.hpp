// The relay's "ws(s)://" address: host, port, path, TLS (in clear to the loopback only).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zizuze::relais {

struct AdresseRelais {
    std::string hote;
    std::uint16_t port = 443;
    std::string chemin = "/";
    bool tls = true;
};
std::expected<AdresseRelais, std::string> relais_adresse(std::string_view texte);

} // namespace zizuze::relais
