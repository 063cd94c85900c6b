// Sort orders of catalogue objects: by title, and the copies of one title best first.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <utility>

namespace zizuze::mediatheque {

// By the normalised form of "titre", byte by byte (use with a stable sort).
bool ordre_par_titre(const nlohmann::json& a, const nlohmann::json& b);
// Larger picture first, then more audio tracks, then by "id" (no text id first).
bool ordre_doublons(const nlohmann::json& a, const nlohmann::json& b);
// (pixel count, number of audio tracks) of a copy; a count too large for 64 bits saturates.
std::pair<std::uint64_t, std::uint64_t> version_qualite(const nlohmann::json& entree);

} // namespace zizuze::mediatheque
