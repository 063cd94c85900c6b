// The stored records' JSON reader: one value followed by white space only, and no key given
// twice in any object (the library would silently keep one of them).
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zizuze::mon_pc {

std::optional<nlohmann::json> lire_json_strict(std::string_view texte);

} // namespace zizuze::mon_pc
