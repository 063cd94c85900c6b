// The access a share ticket gives, matched against the PC's current shares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "musique/partage/billet.hpp"
#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

// The access of a ticket, or 401, 403, 498 or 503. `compte_relais`: the account the relay
// vouches for, none on the local network.
std::variant<std::shared_ptr<AccesMusique>, std::uint16_t>
lire_jeton_partage_musique(EtatPartageMusique& etat, const std::optional<std::array<std::uint8_t, 32>>& cle,
                           std::string_view billet, std::int64_t maintenant,
                           const std::optional<std::string>& compte_relais);

} // namespace zizuze::musique::partage
