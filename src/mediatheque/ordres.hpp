// Sort orders of catalogue objects: by title, and the copies of one title best first.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zizuze::mediatheque {

// By the normalised form of "titre", byte by byte (use with a stable sort).
bool ordre_par_titre(const nlohmann::json& a, const nlohmann::json& b);
// Larger picture first, then more audio tracks, then by "id" (no text id first).
bool ordre_doublons(const nlohmann::json& a, const nlohmann::json& b);

} // namespace zizuze::mediatheque
