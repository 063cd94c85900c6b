// Local pictures of the image windows: the extensions and content kinds they accept, the
// blank canvas an empty bitmap stands for, the bounded read, and the file bound to a window.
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
#include "image/sortes_image.hpp"

namespace zizuze::image {

inline constexpr std::uint64_t TAILLE_MAX_IMAGE = 104857600;
inline constexpr std::string_view PREFIXE_IMAGE = "image-";
inline constexpr const char* REFUS_PAS_IMAGE = "réservé aux fenêtres de l'éditeur d'images";

// At least the prefix, then anything: the window's id.
bool est_fenetre_image(std::string_view label);

// An existing empty ".bmp" file: a new blank picture.
bool image_est_bmp_vide(const std::filesystem::path& chemin);

// The picture's bytes (or the blank canvas), at most 100 MiB, of a known content kind.
std::expected<std::vector<std::uint8_t>, std::string> image_lire_fichier(const std::filesystem::path& chemin);

// The path bound to the calling image window.
std::expected<std::filesystem::path, std::string> image_fichier_de_fenetre(const cadre::Application& appli,
                                                                         std::string_view label);

} // namespace zizuze::image
