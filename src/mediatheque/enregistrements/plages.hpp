// Episode lists such as "1-3,5": ordered, non-overlapping ranges within 1..N.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

using Plage = std::pair<std::uint32_t, std::uint32_t>; // first, last

// Items split at ",", trimmed, empty ones skipped; "K" or "A-B". Fails with
// "plage illisible : {}", "plage hors limites : {}" or "plages pas croissantes : {}".
std::expected<std::vector<Plage>, std::string> plages_lire(std::string_view texte, std::uint32_t maximum);

} // namespace zizuze::mediatheque
