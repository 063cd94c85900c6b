// The folder where the user last picked or saved a file, kept across restarts in
// "dernier-dossier.txt" of the framework's data folder. Temporary folders are never kept.
#pragma once

#include <filesystem>
#include <optional>

namespace zizuze::coquille {

// Inside one of the system's temporary folders.
bool dans_dossier_temporaire(const std::filesystem::path& dossier);

void retenir_dernier_dossier(const std::filesystem::path& fichier);
std::optional<std::filesystem::path> lire_dernier_dossier();

} // namespace zizuze::coquille
