// Loading the two library files into the state (once per context) and saving them.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

inline constexpr const char* FICHIER_REGLAGE = "mediatheque.json";
inline constexpr const char* FICHIER_CACHE = "mediatheque-cache.json";

// Reads "mediatheque.json" and "mediatheque-cache.json" on the first call, makes the
// installation key when there is none, locates the ffmpeg tools. Faults are logged and
// leave defaults. A settings file whose content is bad is first moved aside
// (".illisible-<time>") so that the user's folders, corrections and key are never
// overwritten; one that cannot be read (system error, size past 512 MiB) stays, and until
// the process ends both files of that data folder are refused to the saves below. A cache
// that cannot be read is kept the same way. The caller holds the lock.
void mediatheque_charger(const std::optional<std::filesystem::path>& dossier, EtatMediatheque& etat);

// Writes "mediatheque.json" (mode 0600) through a flushed temporary file and one rename.
// Success without writing when the data folder is absent; an error when the load kept the
// file (see above).
std::expected<void, std::string> reglage_enregistrer(const std::optional<std::filesystem::path>& dossier,
                                                     const Reglage& reglage);

// Writes "mediatheque-cache.json" the same way; a failure is logged.
void cache_enregistrer(const std::optional<std::filesystem::path>& dossier, const EtatMediatheque& etat);

// Writes `contenu` to dossier/nom through "<nom>.tmp": created 0600, flushed, renamed over
// the file, the folder flushed. The folder (and missing parents) is made with mode 0700.
std::expected<void, std::string> fichier_remplacer(const std::filesystem::path& dossier, const std::string& nom,
                                                   std::string_view contenu);

} // namespace zizuze::mediatheque
