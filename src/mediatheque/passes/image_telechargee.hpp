// Pictures fetched by the passes (TMDB posters and photos, free posters): the type read
// from the first bytes, and the file written whole under its final name or not at all.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

// Size cap of a downloaded picture.
inline constexpr std::uint64_t PLAFOND_IMAGE = 8 * 1024 * 1024;

// "jpg" for FF D8 FF, "png" for 89 50 4E 47; nothing else.
std::optional<std::string> extension_image(std::string_view corps);

// Makes the folder (and parents, new ones 0700), then writes `corps` through a temporary file
// renamed over `chemin`: a failed download never leaves a truncated picture. The error is
// the system's text.
std::expected<void, std::string> image_ecrire(const std::filesystem::path& chemin, std::string_view corps);

} // namespace zizuze::mediatheque
