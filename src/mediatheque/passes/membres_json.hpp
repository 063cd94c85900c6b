// Tolerant reads of the JSON answers of outside services: a missing member or one of another
// type reads as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque::reponse {

using Json = nlohmann::json;

inline const Json* membre(const Json& j, std::string_view nom)
{
    if (!j.is_object())
        return nullptr;
    auto it = j.find(nom);
    return it == j.end() ? nullptr : &*it;
}

inline const Json* chemin(const Json& j, std::initializer_list<std::string_view> noms)
{
    const Json* c = &j;
    for (auto nom : noms)
        if (!(c = membre(*c, nom)))
            return nullptr;
    return c;
}

inline const Json* premier(const Json* tableau)
{
    return tableau && tableau->is_array() && !tableau->empty() ? &(*tableau)[0] : nullptr;
}

inline std::optional<std::string> texte(const Json* j)
{
    return j && j->is_string() ? std::optional(j->get<std::string>()) : std::nullopt;
}

inline std::optional<std::string> texte(const Json& j, std::string_view nom)
{
    return texte(membre(j, nom));
}

// A non-negative integer.
inline std::optional<std::uint64_t> entier(const Json* j)
{
    if (j && (j->is_number_unsigned() || (j->is_number_integer() && j->get<std::int64_t>() >= 0)))
        return j->get<std::uint64_t>();
    return std::nullopt;
}

} // namespace zizuze::mediatheque::reponse
