#include "mon_pc/stockage/json_strict.hpp"

#include <set>
#include <string>
#include <vector>

namespace zizuze::mon_pc {

using json = nlohmann::json;

std::optional<json> lire_json_strict(std::string_view brut)
{
    bool doublon = false;
    std::vector<std::set<std::string>> cles;
    json::parser_callback_t rappel = [&](int, json::parse_event_t ev, json& v) {
        if (ev == json::parse_event_t::object_start)
            cles.emplace_back();
        else if (ev == json::parse_event_t::object_end && !cles.empty())
            cles.pop_back();
        else if (ev == json::parse_event_t::key && !cles.empty() && v.is_string() &&
                 !cles.back().insert(v.get<std::string>()).second)
            doublon = true;
        return true;
    };
    json j = json::parse(brut.begin(), brut.end(), rappel, false);
    if (j.is_discarded() || doublon)
        return std::nullopt;
    return j;
}

} // namespace zizuze::mon_pc
