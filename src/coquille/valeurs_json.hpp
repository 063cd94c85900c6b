// Small JSON conversions shared by command bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::coquille {

// Saga keys sent by pages: the strings of an array that are 32 hexadecimal digits, at
// most 200 of them; an empty list for anything but an array; none for none.
std::optional<std::vector<std::string>> saga_cles_32(const std::optional<nlohmann::json>& valeur);

// A JSON string, or null.
nlohmann::json texte_en_json(const std::optional<std::string>& texte);

// The decoding error of a stored or received record of the wrong JSON type:
// "invalid type: <what came>, expected struct <name>".
std::string erreur_type_attendu(const nlohmann::json& recu, std::string_view nom_struct);

} // namespace zizuze::coquille
