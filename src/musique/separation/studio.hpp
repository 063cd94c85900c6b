// The studio version of a track: a four-channel WAV sent back by the page in chunks and
// kept in the separation cache as "{id}-{taille}.studio.wav".
#pragma once

#include <cstdint>
#include <optional>

#include "cadre/ipc.hpp"

namespace zizuze::musique::separation {

inline constexpr std::uint64_t STUDIO_MIN = 44;
inline constexpr std::uint64_t STUDIO_MAX = 211681024; // 10 minutes + 1 KiB of header

// The checks of one chunk that need no file: the total's range, the first chunk's header
// and the chunk's place. An error text, or nothing when the chunk may be written.
std::optional<std::string> refus_tranche_studio(std::uint64_t debut, std::uint64_t total,
                                                std::span<const std::uint8_t> tranche);

void musique_ia_studio(cadre::Appel& appel);

} // namespace zizuze::musique::separation
