// The installation key: 32 random bytes from which every media identifier derives.
// It lives only in memory and in "mediatheque.json" (mode 0600); never log it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

using CleInstallation = std::array<std::uint8_t, 32>;

// The stored key text as 32 bytes, or nothing when the shell's strict base64 reader
// (both alphabets, stops at "=", refuses any other character) does not give exactly 32.
std::optional<CleInstallation> cle_depuis_base64(std::string_view texte);

// 32 bytes from the system's secure random source, or its error text.
std::expected<CleInstallation, std::string> cle_nouvelle();

// The stored form: URL-safe base64 without "=", 43 characters.
std::string cle_en_texte(const CleInstallation& cle);

} // namespace zizuze::mediatheque
