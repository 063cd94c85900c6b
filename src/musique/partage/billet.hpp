// Share tickets "pm1.{payload}.{signature}" that another account's device presents in
// "x-zizuze-musique": signature, payload and time window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "musique/partage/partages.hpp"

namespace zizuze::musique::partage {

// What a well-signed ticket on time says.
struct ChargeBillet {
    std::string partage;      // "s"
    std::string destinataire; // "u"
    std::string proprietaire; // "o"
    std::string cible;        // "c"
    SortePartage sorte = SortePartage::dossier;
    bool telechargement = false;
};

// Signature, payload and time window: the payload, or 401 (refused) or 498 (to renew).
// Time arithmetic never overflows: a window that would is expired.
std::variant<ChargeBillet, std::uint16_t> lire_billet(const std::optional<std::array<std::uint8_t, 32>>& cle,
                                                      std::string_view billet, std::int64_t maintenant);

} // namespace zizuze::musique::partage
