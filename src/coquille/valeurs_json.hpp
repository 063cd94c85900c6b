// Small JSON conversions shared by command bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::coquille {

// Saga keys sent by pages: the strings of an array that are 32 hexadecimal digits, at
// most 200 of them; an empty list for anything but an array; none for none.
std::optional<std::vector<std::string>> saga_cles_32(const std::optional<nlohmann::json>& valeur);

// A member's whole number that is not negative; 0 when the member is absent, when the value
// is not an object, and for a negative number, a fraction, a text or a boolean. A value built
// in memory is signed in the library even when positive: taken too.
std::uint64_t champ_entier_positif(const nlohmann::json& objet, std::string_view cle);

// A JSON string, or null.
nlohmann::json texte_en_json(const std::optional<std::string>& texte);

// The decoding error of a stored or received record of the wrong JSON type:
// "invalid type: <what came>, expected struct <name>".
std::string erreur_type_attendu(const nlohmann::json& recu, std::string_view nom_struct);

} // namespace zizuze::coquille
