#include "ecrans/http/listes_catalogue.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ecrans/http/texte_unicode.hpp"

namespace zizuze::ecrans {

bool ordre_dossiers_puis_nom(const EntreeListe& a, const EntreeListe& b)
{
    const bool da = a.genre == "dossier", db = b.genre == "dossier";
    if (da != db)
        return da;
    return minuscules(utf8_repare(a.nom)) < minuscules(utf8_repare(b.nom));
}

void ids_et_versions(std::unordered_set<std::string>& ensemble, const nlohmann::json& liste)
{
    if (!liste.is_array())
        return;
    for (const auto& e : liste) {
        if (!e.is_object())
            continue;
        if (auto id = e.find("id"); id != e.end() && id->is_string())
            ensemble.insert(id->get<std::string>());
        if (auto v = e.find("versions"); v != e.end() && v->is_array())
            for (const auto& x : *v)
                if (x.is_object())
                    if (auto id = x.find("id"); id != x.end() && id->is_string())
                        ensemble.insert(id->get<std::string>());
    }
}

std::optional<std::vector<std::string>> ecrans_cles_32(const nlohmann::json* liste)
{
    if (!liste || !liste->is_array())
        return std::nullopt;
    std::vector<std::string> cles;
    for (const auto& e : *liste) {
        if (cles.size() >= 500)
            break;
        if (!e.is_string())
            continue;
        const auto& s = e.get_ref<const std::string&>();
        if (s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            }))
            cles.push_back(s);
    }
    return cles;
}

std::vector<std::filesystem::path> racines_canoniques(const std::vector<std::string>& dossiers)
{
    std::vector<std::filesystem::path> r;
    for (const auto& d : dossiers) {
        std::error_code ec;
        auto c = std::filesystem::canonical(d, ec);
        if (!ec)
            r.push_back(std::move(c));
    }
    return r;
}

} // namespace zizuze::ecrans
