#include "mediatheque/saisons/groupes_episodes.hpp"

#include "caracteres/unicode.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace zizuze::mediatheque {

namespace {

std::string nom_bas(const nlohmann::json& groupe)
{
    if (!groupe.is_object())
        return {};
    auto it = groupe.find("name");
    if (it == groupe.end() || !it->is_string())
        return {};
    return caracteres::minuscules(it->get_ref<const std::string&>());
}

} // namespace

bool groupe_tvdb(const nlohmann::json& groupe)
{
    auto nom = nom_bas(groupe);
    return nom.find("tvdb") != std::string::npos && nom.find("absolute") == std::string::npos;
}

bool groupe_scinde(const nlohmann::json& groupe)
{
    auto nom = nom_bas(groupe);
    return nom.find("season split") != std::string::npos || nom.find("seasons split") != std::string::npos ||
           nom.find("split season") != std::string::npos;
}

bool groupe_de_type_6(const nlohmann::json& groupe)
{
    if (!groupe.is_object())
        return false;
    auto it = groupe.find("type");
    if (it == groupe.end())
        return false;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() == 6;
    return it->is_number_integer() && it->get<std::int64_t>() == 6;
}

} // namespace zizuze::mediatheque
