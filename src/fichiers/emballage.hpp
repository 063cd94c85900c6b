// Files handed to pages as one raw answer, and the content tests that decide what a picked
// file is.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::fichiers {

inline constexpr std::uint64_t TAILLE_MAX_CHOISI = 104857600;

struct FichierEmballe {
    std::string nom;
    std::string jeton; // empty: none
    std::vector<std::uint8_t> octets;
};

// Count, then for each record name, token and content, each as a 32-bit little-endian
// length and its bytes. The buffer is reserved at its final size.
std::vector<std::uint8_t> emballer_fichiers(const std::vector<FichierEmballe>& fichiers);

// Appends a 32-bit little-endian number.
void ajouter_u32(std::vector<std::uint8_t>& sortie, std::uint32_t n);

// "image/png", "image/jpeg", "image/gif", "image/webp" or "image/bmp" from the first bytes.
std::optional<std::string> image_type_mime_par_contenu(std::span<const std::uint8_t> octets);

// "%PDF-" lies whole within the first 1024 bytes (within the content when shorter).
bool signature_pdf(std::span<const std::uint8_t> octets);

// "taille refusée : <n> octets".
std::string texte_taille_refusee(std::uint64_t taille);

// A picked file: a PDF (with a token for its owner) or an image; any other content fails.
std::expected<FichierEmballe, std::string> lire_fichier_choisi(const cadre::Application& appli,
                                                               const std::filesystem::path& chemin,
                                                               std::string_view proprietaire);

} // namespace zizuze::fichiers
