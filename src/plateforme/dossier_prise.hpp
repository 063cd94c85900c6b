// Where a local (Unix) socket of the program fits: its address holds a path of at most 107
// bytes, which a long runtime folder leaves no room for.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace zizuze::plateforme {

// The longest path of a local (Unix) socket, its final zero left out (sun_path holds 108).
inline constexpr std::size_t LONGUEUR_PRISE_MAX = 107;

// The private folder where a socket named with `place` bytes fits within that limit: the one
// of dossier_temporaire_prive (plateforme/dossiers.hpp) when it does, else the first of its fallbacks (the cache folder's, then the
// system temporary folder's) that does, with the same checks. Fails, naming the folders,
// when none does.
std::expected<std::filesystem::path, std::string> dossier_temporaire_prive_pour(std::size_t place);

} // namespace zizuze::plateforme
