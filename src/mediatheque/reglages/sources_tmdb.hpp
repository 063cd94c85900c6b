// How titles are enriched: the AI summaries option, and the user's TMDB key checked against
// TMDB, kept in the secret store, or removed from it.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

// Sets the option when given, saves the settings, rebuilds the catalogue; the library's view.
std::expected<nlohmann::json, std::string> regler_sources(ContexteMediatheque& contexte, std::optional<bool> resume_ia,
                                                          const std::string& nom_pc);

// Cleans the pasted key and checks it with TMDB; only an accepted key is stored (replacing
// the stored one), then the TMDB error is forgotten and a library pass asked for. Answers the
// verification object; the key never appears in an error text.
std::expected<nlohmann::json, std::string> tmdb_enregistrer(std::shared_ptr<ContexteMediatheque> contexte,
                                                            std::string_view cle_collee, const std::string& nom_pc);

// Removes the stored key (none stored: no error) and forgets the TMDB error; the library's view.
std::expected<nlohmann::json, std::string> tmdb_effacer(ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque
