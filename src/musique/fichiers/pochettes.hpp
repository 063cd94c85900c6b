// The covers folder: pictures named after the hash of their bytes, shared by every track
// that shows them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

inline constexpr std::uint64_t POCHETTE_MAX = 12582912; // 12 MiB

// "jpg", "png", "webp" or "gif" from the first bytes; none otherwise.
std::optional<std::string> sorte_image(std::span<const std::uint8_t> octets);

// Stores the picture (1 byte to 12 MiB of a known kind) once and answers its id.
std::optional<std::string> ranger_pochette(const std::filesystem::path& dossier, std::span<const std::uint8_t> octets);

struct FichierPochette {
    std::filesystem::path chemin;
    std::string type_mime;
};

// The file of a cover id (jpg, png, webp, gif in that order); none for a malformed id.
std::optional<FichierPochette> fichier_pochette(const std::filesystem::path& dossier, std::string_view id);

// Deletes the covers that no track of the index names (caller holds the index lock).
void retirer_pochettes_inutiles(const std::filesystem::path& dossier, const IndexMusique& index);

// Iterator step over a folder listing: the next cover picture candidate beside music files
// (cover, folder, front, album, albumart, pochette; jpg, jpeg, png, webp) with its rank.
std::optional<std::pair<int, std::filesystem::path>> pochettes_du_dossier(std::filesystem::directory_iterator& it);

} // namespace zizuze::musique
