// Playlists in and out of M3U files: the reader of any M3U or M3U8 text (UTF-8 or
// Windows-1252, relative, absolute, backslashed or "file:///" entries) and the extended
// M3U8 writer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "musique/etat.hpp"
#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

inline constexpr std::uint64_t LISTE_MAX = 8388608; // 8 MiB
inline constexpr std::size_t LISTE_ENTREES_MAX = 100000;

struct ListeLue {
    std::string nom; // from "#PLAYLIST:", empty when none
    std::vector<std::filesystem::path> chemins;
    std::size_t refusees = 0; // entries holding NUL or control characters
};

// The entries of a playlist text, resolved against the playlist's folder.
ListeLue lire_texte_m3u(std::string_view octets, const std::filesystem::path& base);

// Reads the file, adds the tracks the index does not know to `ouverts`, saves the index
// and answers {"nom", "ids", "manquants"}.
std::expected<nlohmann::json, std::string> lire_liste_m3u(const std::filesystem::path& chemin, Musique& etat);

// The proposed file name's stem: no path or reserved characters, 100 characters at most.
std::string nom_liste_propre(std::string_view nom);

// The extended M3U text; paths inside `base` are written relative to it.
std::string texte_m3u(std::string_view nom, std::span<const EntreeListe> entrees, const std::filesystem::path& base);

} // namespace zizuze::musique
