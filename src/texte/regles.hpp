// The rules of text windows' files and dialogs: text kinds, labels and names cleaned for a
// dialog, the save formats and what content each accepts.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "texte/etat.hpp"

namespace zizuze::texte {

inline constexpr std::uint64_t TAILLE_MAX_TEXTE = 52428800;
inline constexpr std::uint64_t TAILLE_MAX_EXPORT = 209715200;
inline constexpr const char* REFUS_FENETRE = "réservé aux fenêtres du lecteur de texte";

// "txt", "md", "markdown", "log" or "json": the path's extension in ASCII lower case.
std::optional<std::string> texte_extension_reconnue(const std::filesystem::path& chemin);

// The window id of a text window label ("texte-" and at least nothing more).
std::expected<std::string, std::string> texte_id_du_libelle(std::string_view label);

// A label for a dialog filter: control characters dropped, 60 characters, trimmed; "Texte".
std::string texte_libelle_propre(std::string_view libelle);

// A proposed file name cleaned and given a text extension: the name and its kind.
std::pair<std::string, std::string> texte_nom_propose(std::string_view nom);

// A new document's kind from "ext" ("md", "log", "json", else "txt") and its name from
// "nom" (80 characters, trailing ".<kind>" removed, "Sans titre" when empty).
std::string texte_sorte_nouvelle(std::string_view ext);
std::string texte_nom_nouveau(std::string_view nom, std::string_view sorte);

// The save formats by the id the page sends ("md", "txt", "txt-brut", "html", "docx", "pdf",
// "log", "csv", "json"), exact case.
std::optional<FormatSous> format_sous_de_id(std::string_view id);
std::string_view id_de_format(FormatSous f);
std::string_view extension_de_format(FormatSous f);
// The extension kept as it is when chosen ("markdown" for md, "htm" for html).
std::optional<std::string_view> extension_gardee(FormatSous f);
// Followed formats bind the window to the saved file; exports leave it as it was.
bool format_suivi(FormatSous f);
std::uint64_t taille_max_format(FormatSous f);
bool contenu_conforme_au_format(FormatSous f, std::span<const std::uint8_t> octets);

// At most 52428800 bytes and text-looking: "taille refusée" or "le contenu n'est pas du texte".
std::expected<void, std::string> texte_verifier_contenu(std::span<const std::uint8_t> octets);

} // namespace zizuze::texte
