// The catalogue rebuild and its generation, and the two small reads phones poll.
#pragma once

#include "mediatheque/mod/catalogue_construit.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

// Beside the cache: the last generation, so that it keeps growing across runs.
inline constexpr const char* FICHIER_GENERATION = "mediatheque-generation.json";

// Loads the library files if needed, copies the build's inputs under the lock, builds without
// it (the .nfo and picture reads take their time), then publishes under the lock. Does nothing
// without a library folder or a usable installation key. Takes the lock itself: the caller
// must not hold it.
void catalogue_reconstruire(ContexteMediatheque& contexte, const std::string& nom_pc);

// The inputs of a build, or nothing when there is no folder or no usable key.
std::optional<EntreesConstruction> entrees_construction(const EtatMediatheque& etat, const std::string& nom_pc);

// Digest, generation, snapshot, catalogue (the caller holds the lock). The generation is saved
// in the data folder whenever it moves.
void catalogue_publier(EtatMediatheque& etat, const std::optional<std::filesystem::path>& dossier,
                       CatalogueConstruit construit);

// A work pass is due: folders and no full scan, or the last one more than 600 s old.
bool catalogue_perime(ContexteMediatheque& contexte);
bool catalogue_perime_a(const EtatMediatheque& etat, std::chrono::steady_clock::time_point maintenant);

// {"enCours", "etape", "generation"}.
nlohmann::json catalogue_etat_json(ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque
