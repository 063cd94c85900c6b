#include "archives/travail/requete.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::archives {

namespace {

const nlohmann::json* membre(const nlohmann::json& requete, std::string_view cle)
{
    if (!requete.is_object())
        return nullptr;
    auto it = requete.find(cle);
    return it == requete.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> entier_de(const nlohmann::json& v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

} // namespace

std::optional<std::string> texte_requete(const nlohmann::json& requete, std::string_view cle)
{
    auto v = membre(requete, cle);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::uint64_t> entier_requete(const nlohmann::json& requete, std::string_view cle)
{
    auto v = membre(requete, cle);
    return v ? entier_de(*v) : std::nullopt;
}

bool interrupteur_requete(const nlohmann::json& requete, std::string_view cle)
{
    auto v = membre(requete, cle);
    return v && v->is_boolean() && v->get<bool>();
}

std::vector<std::string> textes_requete(const nlohmann::json& requete, std::string_view cle)
{
    std::vector<std::string> r;
    auto v = membre(requete, cle);
    if (!v || !v->is_array())
        return r;
    for (const auto& e : *v)
        if (e.is_string())
            r.push_back(e.get<std::string>());
    return r;
}

std::optional<std::set<std::uint64_t>> indices_requete(const nlohmann::json& requete, std::string_view cle)
{
    auto v = membre(requete, cle);
    if (!v || !v->is_array())
        return std::nullopt;
    std::set<std::uint64_t> r;
    for (const auto& e : *v)
        if (auto n = entier_de(e))
            r.insert(*n);
    return r;
}

} // namespace zizuze::archives
