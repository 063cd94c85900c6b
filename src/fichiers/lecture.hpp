// Whole-file reads of the user's files, bounded by the size the metadata gave.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zizuze::fichiers {

// Metadata, symbolic links followed; the error is the system's text.
std::expected<struct stat, std::string> metadonnees(const std::filesystem::path& chemin);

// The whole file, at most `maximum` bytes (a file grown past it since its metadata was read
// is refused with its new size). The error is the system's text or "taille refusée : ...".
std::expected<std::vector<std::uint8_t>, std::string> lire_octets(const std::filesystem::path& chemin,
                                                                  std::uint64_t maximum);

} // namespace zizuze::fichiers
