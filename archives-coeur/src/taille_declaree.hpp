// What a tar stream says of its unpacked size without being read through: the tar's own size,
// the gzip trailer, the xz index, the zstd frame header. Used to check free space before a
// single-pass extraction; a lower bound at best (bzip2 declares nothing).
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace zizuze::archives {

// `taille` is the stream's length in bytes; the stream is left rewound.
std::optional<std::uint64_t> taille_declaree_flux(Flux& flux, std::uint64_t taille, FormatArchive format);

// The unpacked size recorded in the index of the last xz stream, given the stream's last bytes
// (at most 1 MiB are needed; fewer give nothing when the index does not fit in them).
std::optional<std::uint64_t> taille_index_xz(std::span<const std::uint8_t> fin);

} // namespace zizuze::archives
