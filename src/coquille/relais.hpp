// The ticket that the local server's relay link presents, and the forms under which the
// link's failures are logged.
#pragma once

#include "coquille/texte.hpp"
#include "plateforme/verrou.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zizuze::coquille {

// "pr2.<account, ASCII lower-cased>.<second id>.<seconds>.<HMAC-SHA-256, base64url>" signed
// with the shared key; with a copy of the relay address. None without a key or an account.
std::optional<std::pair<std::string, std::string>>
billet_relais(plateforme::Verrou<std::optional<Octets>>& cle,
              const std::function<std::optional<std::string>()>& compte, std::string_view second,
              std::string_view adresse_relais);

// Why the tunnel did not open: "Refus(403)" or "Reseau(<error>)".
struct ErreurTunnel {
    enum class Genre { Refus, Reseau } genre = Genre::Reseau;
    std::uint16_t statut = 0;  // Refus
    std::string erreur;        // Reseau: the error's text
    std::string forme() const;
};

// How the link ended: "Arret", "Reseau", "Refus(<status>)" or "Ferme(<close code>)".
struct FinLien {
    enum class Genre { Arret, Reseau, Refus, Ferme } genre = Genre::Arret;
    std::uint16_t code = 0;  // Refus: HTTP status; Ferme: close code
    std::string forme() const;
};

} // namespace zizuze::coquille
