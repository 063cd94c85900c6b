// A relay link seen as a byte stream: the phone's TLS records travel as binary messages.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "relais/lien.hpp"

namespace zizuze::relais {

class Tunnel {
public:
    explicit Tunnel(LienRelais l) : lien(std::move(l)) {}
    LienRelais lien;
    std::string courant;      // the binary message being read
    std::size_t position = 0;
    bool fin = false;         // the peer's close frame came
};

// 0 at the end of the stream (after the peer's close); a text message is refused.
std::expected<std::size_t, ecrans::ErreurFlux> tunnel_lire(Tunnel& t, char* tampon, std::size_t taille);
// One binary frame of at most 65,536 bytes; gives how many bytes it took.
std::expected<std::size_t, ecrans::ErreurFlux> tunnel_ecrire(Tunnel& t, std::string_view octets);
// The first non-empty slice through tunnel_ecrire.
std::expected<std::size_t, ecrans::ErreurFlux> tunnel_ecrire_vecteurs(Tunnel& t, std::span<const std::string_view> tranches);

// Close handshake (at most 500 ms for the peer's close), then the socket is shut and closed.
void relais_fermer(Tunnel t, std::uint16_t code, std::string_view raison);

} // namespace zizuze::relais
