// What an IPC call carries: a JSON value of arguments or a raw byte body, and headers.
// Readers of file contents and header values shared by the command bodies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::coquille {

using CorpsIpc = std::variant<nlohmann::json, std::vector<std::uint8_t>>;
using EntetesIpc = std::vector<std::pair<std::string, std::string>>;

// Bytes of an IPC argument: a raw body as is, base64 text, an array of numbers 0-255,
// or an object {"base64": text}; otherwise "contenu attendu en octets bruts".
std::expected<std::vector<std::uint8_t>, std::string> lire_octets_ipc(const CorpsIpc& corps);
std::expected<std::vector<std::uint8_t>, std::string> lire_octets_ipc(const nlohmann::json& valeur);

// A header's value (name compared without case) when every byte is a tab or printable
// ASCII; none otherwise or when missing.
std::optional<std::string> entete_texte(const EntetesIpc& entetes, std::string_view nom);

} // namespace zizuze::coquille
