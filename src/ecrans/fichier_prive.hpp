// Whole-file writes of files that hold secrets: 0600, temporary name beside the file,
// flushed to disk, then renamed over it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

// The temporary file is the target with its extension "json" replaced by "json.tmp".
// Errors are the system error's text.
std::expected<void, std::string> ecrire_fichier_prive(const std::filesystem::path& chemin, std::string_view contenu);

// Whole file as bytes; the error carries errno (ENOENT for a missing file).
struct ErreurLecture {
    int code = 0;
    std::string message;
};
std::expected<std::string, ErreurLecture> lire_fichier_entier(const std::filesystem::path& chemin);

std::string texte_erreur_systeme(int code);

} // namespace zizuze::ecrans
