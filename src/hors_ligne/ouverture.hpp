// Opening a document from the offline home page: text files through the text windows'
// reader, every other kind through the office windows' reader. Each reader is installed by
// its window module; a kind whose windows are not there is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::hors_ligne {

// Opens the file in a window of its kind (or the local editor when the site is away) and
// remembers it among the recent documents; answers the refusal text otherwise.
using LecteurDocument =
    std::function<std::expected<void, std::string>(const cadre::Application&, const std::filesystem::path&)>;

inline constexpr const char* REFUS_SANS_FENETRE = "format non pris en charge";

// Both required (cadre/interfaces.hpp), handed over by the text and office windows.
void installer_lecteur_texte(LecteurDocument lecteur);
void installer_lecteur_office(LecteurDocument lecteur);

std::expected<void, std::string> hors_ligne_ouvrir_document(const cadre::Application& appli,
                                                            const std::filesystem::path& chemin);

// A ZIP archive ("PK" 03 04, at least 19 bytes) in which "[Content_Types].xml" occurs.
bool est_office_ooxml(std::span<const std::uint8_t> octets);
// No bytes; an even UTF-16 text after its byte-order mark; else no ZIP or "MZ" start and no
// zero byte.
bool ressemble_a_du_texte(std::span<const std::uint8_t> octets);
// Whether the bytes can be a document of that kind ("docx", "xlsx", "pptx", "txt").
bool contenu_conforme(std::string_view sorte, std::span<const std::uint8_t> octets);

} // namespace zizuze::hors_ligne
