// What the two local URI schemes (videos and music) share: the byte span of a "Range"
// header, bounded reads of a file, and the skeleton of their error responses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::coquille {

// At most this much of a media file per answer.
inline constexpr std::uint64_t PLAGE_MAX = 4194304;
// At most this much per read of lire_tranche.
inline constexpr std::uint64_t TRANCHE_MAX = 16777216;

// [debut, fin) of a file.
struct PlageOctets {
    std::uint64_t debut = 0;
    std::uint64_t fin = 0;
    bool operator==(const PlageOctets&) const = default;
};

// The first range of a "bytes=" header, cut to 4 MiB; the first 4 MiB without a header;
// none for a malformed or unsatisfiable header or an empty file.
std::optional<PlageOctets> lire_plage_octets(std::optional<std::string_view> entete, std::uint64_t total);

// The bytes [debut, fin) of a file, at most 16 MiB, or a French refusal.
std::expected<std::vector<std::uint8_t>, std::string> lire_tranche(const std::filesystem::path& chemin,
                                                                   std::uint64_t debut, std::uint64_t fin);

// Fills the buffer from the offset; fewer bytes only at the end of the file.
std::expected<std::size_t, std::string> lire_a_position(const std::filesystem::path& chemin,
                                                         std::uint64_t position, std::span<std::uint8_t> tampon);

// A response of a local URI scheme.
struct ReponseLocale {
    std::uint16_t statut = 200;
    std::vector<std::pair<std::string, std::string>> entetes;
    std::vector<std::uint8_t> corps;
};

// The status, Access-Control-Allow-Origin set to the site's origin, an empty body.
ReponseLocale reponse_locale(std::uint16_t statut);

} // namespace zizuze::coquille
