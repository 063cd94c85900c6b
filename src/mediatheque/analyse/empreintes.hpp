// Sound fingerprints of the first and last minutes of episodes, the passage two of them
// share, and the passage most comparisons agree on. Pure computations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zizuze::mediatheque::analyse {

inline constexpr double PAS_EMPREINTE = 0.032; // 256 samples at 8000 per second

struct EmpreinteAudio {
    std::vector<std::uint32_t> mots; // one word per step
    double debut = 0;                // seconds, time of the first word
    double pas = PAS_EMPREINTE;
};

struct PassageCommun {
    double debut_a = 0, fin_a = 0; // in the first fingerprint's video
    double debut_b = 0, fin_b = 0; // in the second's
    double score = 0;
};

struct Passage {
    double debut = 0, fin = 0, score = 0;
};

struct PassageRetenu {
    double debut = 0, fin = 0;
    std::uint32_t nombre = 0; // agreeing candidates
    double score = 0;
};

// Mono signed 16-bit samples at 8000 per second, `debut_s` the time of the first one.
EmpreinteAudio empreinte_audio(std::span<const std::int16_t> echantillons, double debut_s);

// The longest stretch both hold (15 s at least, score 0.6 at least), or nothing.
std::optional<PassageCommun> empreintes_comparer(const EmpreinteAudio& a, const EmpreinteAudio& b);

// The largest group of candidates within 3 s of each other at both ends (the first found
// among equal ones), with its median ends.
std::optional<PassageRetenu> reperes_consensus(std::span<const Passage> candidats);

} // namespace zizuze::mediatheque::analyse
