#include "vitre/messages.hpp"

#include "coquille/texte.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace zizuze::vitre {

using json = nlohmann::json;

namespace {

// Line and paragraph separators would break the banner's single line like a control does.
std::string sans_separateurs(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte.compare(i, 3, "\xE2\x80\xA8") == 0 || texte.compare(i, 3, "\xE2\x80\xA9") == 0) {
            i += 2;
            continue;
        }
        r += texte[i];
    }
    return r;
}

std::string texte_propre(const json& objet, const char* cle, std::size_t maximum)
{
    if (!objet.is_object())
        return {};
    auto it = objet.find(cle);
    if (it == objet.end() || !it->is_string())
        return {};
    return coquille::caracteres_visibles(sans_separateurs(it->get_ref<const std::string&>()), maximum);
}

bool id_valide(std::string_view id)
{
    if (id.empty() || id.size() > 40)
        return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == ':' || c == '!';
        if (!ok)
            return false;
    }
    return true;
}

bool couleur_valide(std::string_view c)
{
    if (c.size() != 7 || c[0] != '#')
        return false;
    for (char h : c.substr(1))
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F')))
            return false;
    return true;
}

std::optional<json> trait_verifie(const json& m)
{
    auto id = m.find("id");
    auto outil = m.find("outil");
    auto couleur = m.find("couleur");
    auto points = m.find("points");
    if (id == m.end() || !id->is_string() || !id_valide(id->get_ref<const std::string&>()))
        return std::nullopt;
    if (outil == m.end() || !outil->is_string())
        return std::nullopt;
    const auto& o = outil->get_ref<const std::string&>();
    if (o != "crayon" && o != "fleche" && o != "laser")
        return std::nullopt;
    if (couleur == m.end() || !couleur->is_string() || !couleur_valide(couleur->get_ref<const std::string&>()))
        return std::nullopt;
    if (points == m.end() || !points->is_array())
        return std::nullopt;
    json gardes = json::array();
    std::size_t vus = 0;
    for (const auto& p : *points) {
        if (vus++ == 64)
            break;
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
            continue;
        double x = p[0].get<double>(), y = p[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        gardes.push_back(json::array({std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)}));
    }
    if (gardes.empty())
        return std::nullopt;
    auto e = m.find("epingle");
    bool epingle = e != m.end() && e->is_boolean() && e->get<bool>() && o != "laser";
    return json{{"type", "trait"}, {"id", *id},          {"outil", o},
                {"couleur", *couleur}, {"epingle", epingle}, {"points", std::move(gardes)}};
}

} // namespace

json textes_bandeau(const json& textes)
{
    return json{{"texte", texte_propre(textes, "texte", 120)},
                {"effacer", texte_propre(textes, "effacer", 30)},
                {"arreter", texte_propre(textes, "arreter", 30)}};
}

std::optional<json> message_verifie(const json& message)
{
    if (!message.is_object())
        return std::nullopt;
    auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        return std::nullopt;
    if (*type == "efface")
        return json{{"type", "efface"}};
    if (*type == "trait")
        return trait_verifie(message);
    return std::nullopt;
}

} // namespace zizuze::vitre
