// The "range" header of a served file: one byte range, the whole file, or unsatisfiable.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace zizuze::ecrans {

struct PlageOctets {
    std::uint64_t debut = 0;
    std::uint64_t fin = 0; // inclusive
};
struct PlageInvalide {};   // unsatisfiable: 416
struct SansPlage {};       // no usable range: the whole file
using ResultatPlage = std::variant<SansPlage, PlageOctets, PlageInvalide>;
ResultatPlage ecrans_plage(std::optional<std::string_view> valeur, std::uint64_t taille);

} // namespace zizuze::ecrans
