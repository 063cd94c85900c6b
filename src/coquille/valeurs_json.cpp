#include "coquille/valeurs_json.hpp"

namespace zizuze::coquille {

std::optional<std::vector<std::string>> saga_cles_32(const std::optional<nlohmann::json>& valeur)
{
    if (!valeur)
        return std::nullopt;
    std::vector<std::string> cles;
    if (!valeur->is_array())
        return cles;
    for (const auto& e : *valeur) {
        if (cles.size() >= 200)
            break;
        if (!e.is_string())
            continue;
        const auto& s = e.get_ref<const std::string&>();
        bool hexa = s.size() == 32 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (hexa)
            cles.push_back(s);
    }
    return cles;
}

std::uint64_t champ_entier_positif(const nlohmann::json& objet, std::string_view cle)
{
    if (!objet.is_object())
        return 0;
    auto it = objet.find(std::string(cle));
    if (it == objet.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

nlohmann::json texte_en_json(const std::optional<std::string>& texte)
{
    return texte ? nlohmann::json(*texte) : nlohmann::json(nullptr);
}

std::string erreur_type_attendu(const nlohmann::json& recu, std::string_view nom_struct)
{
    std::string quoi;
    switch (recu.type()) {
    case nlohmann::json::value_t::null: quoi = "null"; break;
    case nlohmann::json::value_t::boolean: quoi = "boolean `" + recu.dump() + "`"; break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: quoi = "integer `" + recu.dump() + "`"; break;
    case nlohmann::json::value_t::number_float: quoi = "floating point `" + recu.dump() + "`"; break;
    case nlohmann::json::value_t::string:
        quoi = "string " + recu.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        break;
    case nlohmann::json::value_t::array: quoi = "sequence"; break;
    case nlohmann::json::value_t::object: quoi = "map"; break;
    default: quoi = "value"; break;
    }
    return "invalid type: " + quoi + ", expected struct " + std::string(nom_struct);
}

} // namespace zizuze::coquille
