// Dictation: a checked recording turned into text, first by a speech-to-text service on this
// PC (plain HTTP on loopback), else through the bridge a page of the program answers.
// Recordings and answers are wiped from memory once used.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zizuze::mediatheque::dictee {

inline constexpr const char* LIMITE_MULTIPART = "wajbzj-zjgozi-8y4v7t1q";

// Zeroes the bytes (a write the compiler keeps), then empties and releases the buffer.
void tampon_effacer(std::vector<std::uint8_t>& tampon);
void tampon_effacer(std::string& tampon);

// Position of the first "\r\n\r\n".
std::optional<std::size_t> dictee_fin_entetes(std::span<const std::uint8_t> octets);

// The text heard in the recording, or the reasons both ways failed.
std::expected<std::string, std::string> dictee_transcrire(std::span<const std::uint8_t> wav,
                                                          const std::optional<std::string>& langue);

} // namespace zizuze::mediatheque::dictee
