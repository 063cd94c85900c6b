// Ages of the cached records, in milliseconds of the wall clock.
#pragma once

#include <cstdint>

namespace zizuze::mediatheque {

inline constexpr std::uint64_t UN_JOUR_MS = 86'400'000;
inline constexpr std::uint64_t TRENTE_JOURS_MS = 2'592'000'000;

// Time since `le`; 0 when the clock went back.
constexpr std::uint64_t age(std::uint64_t maintenant, std::uint64_t le) { return maintenant > le ? maintenant - le : 0; }

}  // namespace zizuze::mediatheque
