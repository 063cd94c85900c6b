// The main page's side of the dictation bridge: it waits for the next recording that no
// speech-to-text service on this PC could take, and gives back its text or its failure.
#pragma once

#include "mediatheque/dictee/pont.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

// Each wait counts as the page's presence; a page that loops on it stays within the
// producer's 40-second window.
inline constexpr std::chrono::milliseconds DICTEE_ATTENTE_MAX{25'000};
inline constexpr std::size_t DICTEE_TEXTE_MAX = 300;

// The oldest queued job as {"id", "langue", "audio" (standard base64)}, its recording wiped
// from the bridge; null once `delai` has passed without one (or when the bridge is unusable).
nlohmann::json dictee_page_attendre(mediatheque::dictee::PontDictee& pont,
                                    std::chrono::milliseconds delai = DICTEE_ATTENTE_MAX);

// Hands the page's answer to the job's producer: the text (trimmed, at most 300 characters)
// when there is one, else the error ("échec" by default). An id without a waiting producer
// is dropped silently.
void dictee_page_rendre(mediatheque::dictee::PontDictee& pont, std::string_view id, const std::optional<std::string>& texte,
                        const std::optional<std::string>& erreur);

} // namespace zizuze::mediatheque
