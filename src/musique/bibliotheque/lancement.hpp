// Starting library work: the watch thread, refresh threads (one at a time), the full
// refresh, adding and removing a library folder, and the refresh after launch.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "cadre/application.hpp"
#include "musique/bibliotheque/chemins.hpp"

namespace zizuze::musique {

// Runs surveiller_dossiers_musique on a thread of its own.
void lancer_fil_musique(const cadre::Application& appli, bool forcer);

// True when a refresh thread started; false when one already runs (the request is
// dropped) or when no thread could be started (the progress is reset).
bool lancer_relecture(const cadre::Application& appli, const DemandeRelecture& demande);

// Body of the refresh thread: the refresh, its log line, progress cleared, page told.
void relecture_musique(const cadre::Application& appli, const DemandeRelecture& demande);

// The watch restarted with `forcer`, then a full refresh requested.
void relire_tout(const cadre::Application& appli);

// The folder picker (blocking; never on the main thread); none when cancelled.
std::expected<std::optional<std::filesystem::path>, std::string>
choisir_dossier_musique(const cadre::Application& appli, const std::string& fenetre);

// Adds a picked folder (nested folders merged) and saves; a full refresh follows.
std::expected<void, std::string> ajouter_dossier_musique(const cadre::Application& appli, const std::string& fenetre);
// The folder list change itself, for a chosen folder.
std::expected<void, std::string> ajouter_dossier_choisi(const cadre::Application& appli,
                                                        const std::filesystem::path& dossier);

std::expected<void, std::string> retirer_dossier_musique(const cadre::Application& appli, std::uint64_t rang);

// Thread body started by the set-up hook: 30 s later, a full refresh when there are folders.
void relecture_au_demarrage(const cadre::Application& appli);

} // namespace zizuze::musique
