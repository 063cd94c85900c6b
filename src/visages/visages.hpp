// The key of the site's face data: 32 random bytes kept in the user's secret store, handed
// to the page, created on demand, deleted on demand.
#pragma once

#include "cadre/aiguillage.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::visages {

inline constexpr const char* SERVICE_VISAGES = "zizuze-visages";
inline constexpr const char* COMPTE_VISAGES = "zizuze";

using CleVisages = std::array<std::uint8_t, 32>;

// The stored text read back: 64 hex digits (either case) once trimmed, else "clé des visages abîmée".
std::expected<CleVisages, std::string> cle_depuis_texte(std::string_view texte);

// Deletes (answer none), reads, or creates when asked and missing.
std::expected<std::optional<CleVisages>, std::string> visages_cle_obtenir(bool creer, bool detruire);

void visages_cle(cadre::Appel& appel);

} // namespace zizuze::visages
