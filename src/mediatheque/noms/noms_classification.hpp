// Age ratings in free text (Tous publics, PG-13, FSK 12, TV-MA, FR:12|US:R) read onto the
// library's scale 0, 10, 12, 16, 18.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zizuze::mediatheque {

std::optional<std::uint8_t> classification_lire(std::string_view texte);

} // namespace zizuze::mediatheque
