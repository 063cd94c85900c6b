// Cues of a subtitle being made: read from SubRip text, shifted onto recognised speech, or
// cut from the speech itself, then written as SubRip text.
#pragma once

#include "mediatheque/enregistrements/tache_piste.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque::sous_titres {

using SegmentParole = mediatheque::SegmentTexte;

struct Replique {
    std::string texte;
    std::int64_t debut = 0; // ms; signed so that a shift may go below zero before the clamp
    std::int64_t fin = 0;
    bool operator==(const Replique&) const = default;
};

inline constexpr std::int64_t DECALAGE_MAX_MS = 20'000;

// One cue per block with a readable timing line, a text and a start before its end, sorted by
// start (file order kept between equals). Never fails: what cannot be read is skipped.
std::vector<Replique> repliques_lire(std::string_view srt);

// The cues moved as a whole by the median offset between their starts and the nearest
// segment starts. Errors: "pas assez de paroles reconnues pour recaler", "aucune parole reconnue".
std::expected<std::vector<Replique>, std::string> repliques_recaler(std::vector<Replique> repliques,
                                                                     std::span<const SegmentParole> segments);

// The segments' texts cut into cues of at most two lines of 42 characters, lasting 0.7 s to
// 7 s each in proportion to their length; overlaps trimmed. Error: "aucune parole reconnue".
std::expected<std::vector<Replique>, std::string> repliques_depuis_paroles(std::span<const SegmentParole> segments);

// Numbered from 1, "\n" line ends, trimmed texts, no byte-order mark.
std::string srt_ecrire(std::span<const Replique> repliques);

} // namespace zizuze::mediatheque::sous_titres
