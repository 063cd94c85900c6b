// Summaries of films and series without a synopsis, written by the AI model of the main page:
// which title to summarise next, and the answer kept in the enrichment cache (a title that
// got nothing usable is offered again 30 days later).
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

inline constexpr std::size_t RESUME_IA_MIN = 60;
inline constexpr std::size_t RESUME_IA_MAX = 1200;

// {"id", "genre", "titre", "annee", "genres", "realisateurs"} of the first film, then series,
// that needs a summary; null while the option is off or the catalogue is not ready.
nlohmann::json resume_ia_suivant(ContexteMediatheque& contexte, std::uint64_t maintenant_ms);

// The summary kept from the page's text: cleaned, stripped of wrapping quotes and emphasis
// marks, at least 60 characters, not a refusal, shortened to 1200 at a sentence end.
std::optional<std::string> resume_ia_retenu(std::string_view texte);

// Records the page's answer for the title key (an absent text: nothing usable), rebuilds the
// catalogue and saves the cache. "option désactivée", "titre inconnu".
std::expected<void, std::string> resume_ia_rendre(ContexteMediatheque& contexte, std::string_view cle,
                                                  const std::optional<std::string>& texte, const std::string& nom_pc,
                                                  std::uint64_t maintenant_ms);

} // namespace zizuze::mediatheque
