// Random identifiers and digests of the service.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mon_pc {

// n bytes of the system's secure random source as 2n lowercase hex digits; none when the
// source fails (callers turn that into an error, never into an empty identifier).
std::optional<std::string> hasard_hex(std::size_t n);

// SHA-256 of an open file read from its start in 1 MiB blocks, never held whole in memory;
// the errno value of a failed read.
std::expected<std::string, int> sha256_fichier_hex(int fd);

// Same length and bytes, every byte read whatever the first difference.
bool empreintes_egales(std::string_view a, std::string_view b);

} // namespace zizuze::mon_pc
