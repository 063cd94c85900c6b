// Track and cover identifiers: the 64-bit FNV-1a hash of a path's text or of picture
// bytes, as 16 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "coquille/texte.hpp"

namespace zizuze::musique {

std::uint64_t fnv1a_64(coquille::VueOctets octets);

// 16 lower-case hexadecimal digits, zero-padded.
std::string empreinte_fnv_hex(coquille::VueOctets octets);

// The identifier of a track: the hash of the path's display text.
std::string musique_id_chemin(const std::filesystem::path& chemin);

// Exactly 16 characters among 0-9, a-f and A-F.
bool id_morceau_valide(std::string_view id);

} // namespace zizuze::musique
