// Format detection by content (the first bytes of the file) and, for ISO only, by name.
#pragma once

#include "archives_coeur/modele.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zizuze::archives {

inline constexpr std::size_t taille_tete = 32790;

// Never answers the compressed tar kinds 4 to 7: the opener derives them.
std::optional<FormatArchive> detecter_format(std::span<const std::uint8_t> tete, std::string_view nom);
std::optional<CompressionFlux> detecter_compression(std::span<const std::uint8_t> tete);
bool est_entete_tar(std::span<const std::uint8_t> tete);

} // namespace zizuze::archives
