// Pictures by name and by content: the ten extensions the image windows take, the kinds
// their first bytes name, and the blank canvas of a new picture. No file is touched here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::image {

// The extension lowered to ASCII when it is one of the ten picture extensions.
std::optional<std::string> image_extension_reconnue(const std::filesystem::path& chemin);

// "jpeg", "png", "webp", "gif", "bmp", "tiff", "heic" or "avif" from the first bytes.
std::optional<std::string_view> image_sorte_par_contenu(std::span<const std::uint8_t> octets);

// The bytes are of the kind the (lower-case) extension names; jpg, tif and heif are aliases.
bool image_contenu_conforme(std::string_view extension, std::span<const std::uint8_t> octets);

// White 1280 × 720 24-bit bitmap (2764854 bytes).
std::vector<std::uint8_t> toile_blanche();

} // namespace zizuze::image
