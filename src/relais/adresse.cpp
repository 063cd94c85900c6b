#include "relais/adresse.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "plateforme/ascii.hpp"

namespace zizuze::relais {

std::expected<AdresseRelais, std::string> relais_adresse(std::string_view t)
{
    AdresseRelais a;
    if (t.starts_with("wss://")) {
        a.tls = true;
        a.port = 443;
        t.remove_prefix(6);
    } else if (t.starts_with("ws://")) {
        a.tls = false;
        a.port = 80;
        t.remove_prefix(5);
    } else {
        return std::unexpected(std::string("wss:// attendu"));
    }
    const auto barre = t.find('/');
    const auto autorite = t.substr(0, barre);
    a.chemin = barre == std::string_view::npos ? std::string("/") : std::string(t.substr(barre));
    if (a.chemin.find_first_of("?# ") != std::string::npos)
        return std::unexpected(std::string("chemin invalide"));
    std::string_view hote = autorite;
    if (const auto dp = autorite.rfind(':'); dp != std::string_view::npos) {
        auto p = autorite.substr(dp + 1);
        const auto v = plateforme::lire_decimal(p);
        if (!v || *v > 65535)
            return std::unexpected(std::string("port invalide"));
        a.port = static_cast<std::uint16_t>(*v);
        hote = autorite.substr(0, dp);
    }
    if (hote.empty() || !std::all_of(hote.begin(), hote.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        }))
        return std::unexpected(fmt::format("hôte invalide : {}", hote));
    a.hote = std::string(hote);
    if (!a.tls && a.hote != "127.0.0.1" && a.hote != "localhost")
        return std::unexpected(std::string("en clair : boucle locale seulement"));
    return a;
}

} // namespace zizuze::relais
