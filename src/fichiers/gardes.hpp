// Guarded folders (temporary folders, the mail attachment folders) and the write state of
// a file: a document opened from them is not written back in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::fichiers {

enum class EtatEcriture : std::uint8_t { libre = 0, garde = 1, lecture_seule = 2 };

// The path's text (invalid UTF-8 replaced).
std::string texte_de_chemin(const std::filesystem::path& chemin);
// Canonical text, also for a path whose last parts do not exist yet.
std::string chemin_resolu(const std::filesystem::path& chemin);
// The guarded folders, in order, as the environment names them (nothing cached).
std::vector<std::filesystem::path> dossiers_gardes();
// Canonical text of a guarded folder, or none when it must be ignored (missing, fewer
// than three components, the home folder itself).
std::optional<std::string> dossier_garde_utilisable(const std::filesystem::path& dossier);

bool dans_dossier_garde(const std::filesystem::path& chemin);
EtatEcriture etat_ecriture(const std::filesystem::path& chemin);

} // namespace zizuze::fichiers
