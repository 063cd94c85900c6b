#include "mediatheque/mod/operations.hpp"

#include "coquille/texte.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

void ajouter_id(std::set<std::string>& ids, const Json& e)
{
    if (!e.is_object())
        return;
    if (auto id = e.find("id"); id != e.end() && id->is_string())
        ids.insert(id->get<std::string>());
}

} // namespace

void ids_de_liste_json(std::set<std::string>& ids, const Json& valeurs)
{
    if (!valeurs.is_array())
        return;
    for (const auto& e : valeurs) {
        ajouter_id(ids, e);
        if (!e.is_object())
            continue;
        if (auto v = e.find("versions"); v != e.end() && v->is_array())
            for (const auto& version : *v)
                ajouter_id(ids, version);
    }
}

std::vector<std::string> textes_json_collecter(const Json& valeur, std::size_t n)
{
    std::vector<std::string> r;
    if (!valeur.is_array())
        return r;
    for (const auto& e : valeur) {
        if (r.size() >= n)
            break;
        if (e.is_string())
            r.emplace_back(coquille::premiers_caracteres(e.get_ref<const std::string&>(), 80));
    }
    return r;
}

std::string nom_json_lire(const Json& valeur)
{
    if (!valeur.is_object())
        return {};
    auto nom = valeur.find("nom");
    if (nom == valeur.end() || !nom->is_string())
        return {};
    const auto& s = nom->get_ref<const std::string&>();
    const char* blancs = " \t\n\r\f\v";
    auto debut = s.find_first_not_of(blancs);
    if (debut == std::string::npos)
        return {};
    return s.substr(debut, s.find_last_not_of(blancs) - debut + 1);
}

} // namespace zizuze::mediatheque
