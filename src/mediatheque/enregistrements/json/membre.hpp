// A member of a JSON object read where it may be missing: null when the value is no object or
// has no such member, so that chained reads need no checks.
#pragma once

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

inline const nlohmann::json& membre(const nlohmann::json& objet, const char* cle)
{
    static const nlohmann::json nul;
    if (!objet.is_object())
        return nul;
    auto it = objet.find(cle);
    return it == objet.end() ? nul : *it;
}

} // namespace zizuze::mediatheque
