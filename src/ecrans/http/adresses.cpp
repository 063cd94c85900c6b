#include "ecrans/http/adresses.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include <fmt/core.h>

#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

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

// ---------------------------------------------------------------- addresses

bool adresse_privee(int famille, const std::array<std::uint8_t, 16>& o)
{
    static const std::uint8_t prefixe[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const std::uint8_t* v4 = nullptr;
    if (famille == AF_INET)
        v4 = o.data();
    else if (famille == AF_INET6 && std::equal(prefixe, prefixe + 12, o.data()))
        v4 = o.data() + 12;
    if (!v4)
        return false;
    return v4[0] == 10 || v4[0] == 127 || (v4[0] == 169 && v4[1] == 254) || (v4[0] == 172 && v4[1] >= 16 && v4[1] <= 31) ||
           (v4[0] == 192 && v4[1] == 168);
}

bool adresse_privee(const std::string& texte)
{
    std::array<std::uint8_t, 16> o{};
    if (inet_pton(AF_INET, texte.c_str(), o.data()) == 1)
        return adresse_privee(AF_INET, o);
    if (inet_pton(AF_INET6, texte.c_str(), o.data()) == 1)
        return adresse_privee(AF_INET6, o);
    return false;
}

} // namespace zizuze::ecrans
