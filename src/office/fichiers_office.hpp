// Local office documents: the five extensions, the content test of each, the bounded read,
// the name proposed when saving, and the file bound to an office window.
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

namespace zizuze::office {

inline constexpr std::uint64_t TAILLE_MAX_OFFICE = 104857600;
inline constexpr std::string_view PREFIXE_OFFICE = "office-";
inline constexpr const char* REFUS_PAS_OFFICE = "réservé aux fenêtres de l'éditeur";

bool est_fenetre_office(std::string_view label);

// "docx", "xlsx", "pptx", "csv" or "txt", lowered; none otherwise.
std::optional<std::string> office_extension_reconnue(const std::filesystem::path& chemin);

// csv and txt: text-like bytes; the others: an Office Open XML package.
bool office_contenu_conforme(std::string_view extension, std::span<const std::uint8_t> octets);

// csv and txt documents may be empty.
bool format_texte(std::string_view extension);

// The document's bytes (1 byte to 100 MiB; csv and txt may be empty), of its extension's kind.
std::expected<std::vector<std::uint8_t>, std::string> office_lire_contenu(const std::filesystem::path& chemin);

// The name the save dialog proposes: forbidden characters dropped, at most 150 kept, dots
// and blanks trimmed, a repeated extension removed, "document" when empty, then ".ext".
std::string office_nom_par_defaut(std::string_view propose, std::string_view extension);

std::expected<std::filesystem::path, std::string> office_fichier_de_fenetre(const cadre::Application& appli,
                                                                          std::string_view label);

} // namespace zizuze::office
