// One chunk of a file the page sends in several calls, written to its partial file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::musique {

struct TrancheEcrite {
    bool derniere = false; // the file is whole and flushed: the caller gives it its name
};

// The first chunk (start 0) creates the partial file afresh (0600, never through a link);
// a later one must start where the file ends, else "tranche hors d'ordre" and the partial
// file goes (its failed deletion logged with `journal`, "{}" getting the error text).
std::expected<TrancheEcrite, std::string> ecrire_tranche(const std::filesystem::path& partiel, std::uint64_t debut,
                                                         std::span<const std::uint8_t> octets, std::uint64_t total,
                                                         std::string_view journal);

} // namespace zizuze::musique
