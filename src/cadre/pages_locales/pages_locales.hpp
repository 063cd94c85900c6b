// The embedded local pages: the files of shell/, Brotli-compressed into the program and
// served at the application's own origin. Paths begin with "/" and are looked up exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cadre/contexte.hpp"

namespace zizuze::pages_locales {

struct Actif {
    std::string_view chemin;
    std::span<const std::uint8_t> brotli;
};

std::span<const Actif> actifs();

// Content type from the extension ("application/octet-stream" when unknown).
std::string_view type_mime(std::string_view chemin);

std::optional<std::vector<std::uint8_t>> decompresser(std::span<const std::uint8_t> brotli);

// The page at this path, decompressed; none when the table has no such path.
std::optional<cadre::PageEmbarquee> page(std::string_view chemin);

// Every page, decompressed (about 10 MB).
cadre::TablePages table_pages();

} // namespace zizuze::pages_locales
