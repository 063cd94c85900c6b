// The installation key: 32 random bytes from which every media identifier derives.
// It lives only in memory and in "mediatheque.json" (mode 0600); never log it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

using CleInstallation = std::array<std::uint8_t, 32>;

// Base64 with both alphabets at once ("+"/"-" for 62, "/"/"_" for 63); stops at the first
// "="; leftover bits are dropped; any other character (white space included) refuses.
std::optional<std::vector<std::uint8_t>> base64_decoder(std::string_view texte);
// URL-safe alphabet, no "=": 32 bytes give 43 characters.
std::string base64url_sans_bourrage(const std::uint8_t* octets, std::size_t taille);

// The stored key text as 32 bytes, or nothing when it does not decode to exactly 32.
std::optional<CleInstallation> cle_depuis_base64(std::string_view texte);

// 32 bytes from the system's secure random source, or its error text.
std::expected<CleInstallation, std::string> cle_nouvelle();

} // namespace zizuze::mediatheque
