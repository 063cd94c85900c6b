// Zip entry names and times: legacy code pages of DOS tools, and MS-DOS date and time fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zizuze::archives {

// Raw name bytes to text. With the UTF-8 flag (bit 11): UTF-8, invalid sequences replaced.
// Without it: the bytes when they are valid UTF-8; else code page 850, unless the code page
// 437 reading differs, has a non-ASCII character, no U+FFFD and no box drawing or block
// element (U+2500 to U+259F): then that reading. Never fails.
std::string decoder_nom_zip(std::span<const std::uint8_t> octets, bool utf8);
std::string decoder_nom_zip(std::string_view octets, bool utf8);

// The plain code page readings (bytes below 0x80 unchanged).
std::string decoder_cp437(std::span<const std::uint8_t> octets);
std::string decoder_cp850(std::span<const std::uint8_t> octets);

// MS-DOS date and time of an entry to seconds since 1970 (read as UTC); none when the
// fields are not a real date-time (month 0, day 0, hour 24...).
std::optional<std::int64_t> date_dos(std::uint16_t date, std::uint16_t heure);
// Whether the fields are a valid date-time between 1980 and 2107.
bool date_dos_valide(std::uint16_t date, std::uint16_t heure);

struct DateDos {
    std::uint16_t date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    std::uint16_t heure = 0;
};
// Seconds since 1970, taken in UTC, to MS-DOS fields; before 1980 or after 2107 (or none):
// 1980-01-01 00:00:00.
DateDos date_zip(std::optional<std::int64_t> secondes);

} // namespace zizuze::archives
