// What a phone request of the media library answers: a JSON value (status 200), or an HTTP
// status with a French text that the server sends as {"erreur": text}.
#pragma once

#include "plateforme/ascii.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace zizuze::mediatheque {

struct RefusTelephone {
    std::uint16_t statut = 400;
    std::string texte;
    bool operator==(const RefusTelephone&) const = default;
};

using ReponseTelephone = std::expected<nlohmann::json, RefusTelephone>;

inline std::unexpected<RefusTelephone> refus(std::uint16_t statut, std::string texte)
{
    return std::unexpected(RefusTelephone{statut, std::move(texte)});
}

// 32 hexadecimal digits of either case.
inline bool id_media_valide(const nlohmann::json& v)
{
    if (!v.is_string())
        return false;
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (plateforme::valeur_hexa(c) < 0)
            return false;
    return true;
}

// The member when the body is an object and has it; else null.
inline const nlohmann::json& membre_corps(const nlohmann::json& corps, const char* nom)
{
    static const nlohmann::json absent;
    if (!corps.is_object())
        return absent;
    auto it = corps.find(nom);
    return it == corps.end() ? absent : *it;
}

} // namespace zizuze::mediatheque
