#include "documents/position.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace zizuze::documents {

namespace {

constexpr std::array<const char*, 11> CLES{"page",    "total",   "zoom",  "defil", "ligne",  "colonne",
                                            "feuille", "cellule", "diapo", "temps", "lecture"};
constexpr std::int64_t LIMITE = 999999999;

std::optional<std::int64_t> nombre_entier(const nlohmann::json& v)
{
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(LIMITE))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i > LIMITE || i < -LIMITE)
            return std::nullopt;
        return i;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        double r = std::round(d); // halves away from zero
        if (r > double(LIMITE) || r < -double(LIMITE))
            return std::nullopt;
        return static_cast<std::int64_t>(r);
    }
    return std::nullopt;
}

} // namespace

bool reference_cellule_valide(std::string_view t)
{
    std::size_t lettres = 0;
    while (lettres < t.size() && t[lettres] >= 'A' && t[lettres] <= 'Z')
        ++lettres;
    std::string_view chiffres = t.substr(lettres);
    if (lettres < 1 || lettres > 3 || chiffres.empty() || chiffres.size() > 7 || chiffres[0] == '0')
        return false;
    for (char c : chiffres)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<nlohmann::json> position_nettoyer(const nlohmann::json* valeur)
{
    if (!valeur || !valeur->is_object())
        return std::nullopt;
    nlohmann::json r = nlohmann::json::object();
    for (const char* cle : CLES) {
        auto it = valeur->find(cle);
        if (it == valeur->end())
            continue;
        if (std::string_view(cle) == "cellule") {
            if (it->is_string() && reference_cellule_valide(it->get_ref<const std::string&>()))
                r[cle] = *it;
        } else if (auto n = nombre_entier(*it)) {
            r[cle] = *n;
        }
    }
    if (r.empty())
        return std::nullopt;
    return r;
}

std::vector<std::string> pos_de_position(const nlohmann::json& position)
{
    std::vector<std::string> r;
    if (!position.is_object())
        return r;
    for (const char* cle : CLES) {
        auto it = position.find(cle);
        if (it == position.end())
            continue;
        if (std::string_view(cle) == "cellule") {
            if (it->is_string() && reference_cellule_valide(it->get_ref<const std::string&>()))
                r.push_back(std::string(cle) + ":" + it->get<std::string>());
        } else if (it->is_number_integer() || it->is_number_unsigned()) {
            r.push_back(std::string(cle) + ":" + it->dump());
        }
    }
    return r;
}

std::string suffixe_reprise(const nlohmann::json* position)
{
    std::string s = "&reprise=1";
    auto propre = position_nettoyer(position);
    if (!propre)
        return s;
    auto items = pos_de_position(*propre);
    if (items.empty())
        return s;
    s += "&pos=";
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i ? "," : "") + items[i];
    return s;
}

} // namespace zizuze::documents
