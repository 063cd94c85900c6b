// The recording a phone sends for dictation: a short 16 kHz mono 16-bit PCM WAVE file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zizuze::mediatheque::dictee {

inline constexpr std::size_t WAV_OCTETS_MAX = 644140;
inline constexpr std::size_t ECHANTILLONS_OCTETS_MAX = 640000; // 20 s
inline constexpr std::size_t ECHANTILLONS_OCTETS_MIN = 3200;   // 0.1 s

struct RefusWav {
    std::uint16_t statut;
    std::string message;
    bool operator==(const RefusWav&) const = default;
};

// None when the recording is acceptable; else the HTTP status and text the phone receives.
std::optional<RefusWav> dictee_verifier_wav(std::span<const std::uint8_t> wav);

} // namespace zizuze::mediatheque::dictee
