// HEIC photos turned into JPEG bytes in the process (libheif, then libjpeg at quality 95):
// no file goes through a temporary folder.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zizuze::image {

inline constexpr int QUALITE_JPEG_HEIC = 95;

// The primary image, rotations and mirrors of the file applied, alpha dropped.
std::expected<std::vector<std::uint8_t>, std::string> heic_en_jpeg(std::span<const std::uint8_t> heic);

} // namespace zizuze::image
