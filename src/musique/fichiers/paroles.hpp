// The lyrics of a track: an LRC file beside it, else the lyrics of its tag.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::musique {

inline constexpr std::uint64_t PAROLES_LRC_MAX = 524288;

struct ParolesMorceau {
    std::string source; // "lrc" or "integrees"
    std::string texte;
};

std::optional<ParolesMorceau> musique_paroles_fichier(const std::filesystem::path& chemin);

} // namespace zizuze::musique
