// The document icon of a saved file: file managers that read GVfs metadata (Files, Nemo,
// Caja and others) show a file's "metadata::custom-icon" instead of its type's icon.
#pragma once

#include <filesystem>
#include <optional>

namespace zizuze::fichiers {

// Where the program's document icons are installed, from the folder that holds the program
// ("bin"): its parent, then this.
inline constexpr const char* DOSSIER_ICONES_DOCUMENTS = "share/brenza-desktop/icones";

// Gives a saved file of one of the nine kinds (docx, xlsx, pptx, pdf, csv, txt, md or
// "markdown", json, log) the program's icon of its kind. Nothing happens for other files or
// when the icons are not installed beside the program; a failure is one line on standard
// error, never the save's failure.
void poser_icone_fichier(const std::filesystem::path& chemin);

// The same with the icons' folder given, for the program's path as found.
void poser_icone_fichier_depuis(const std::filesystem::path& chemin, const std::optional<std::filesystem::path>& icones);

} // namespace zizuze::fichiers
