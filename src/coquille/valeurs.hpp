// Small conversions of optional values shared by several modules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zizuze::coquille {

// A port number from an environment variable: decimal 0-65535, an optional leading "+".
std::optional<std::uint16_t> port_option(const std::optional<std::string_view>& texte);

// A text and a number from a page: the text cleaned to 200 characters (texte_propre).
std::optional<std::pair<std::string, std::uint32_t>>
mediatheque_texte_200(const std::optional<std::pair<std::string, std::uint32_t>>& valeur);

} // namespace zizuze::coquille
