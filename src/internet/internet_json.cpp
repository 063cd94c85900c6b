#include "internet/internet_json.hpp"

#include <fmt/format.h>

namespace zizuze::internet {

namespace {

constexpr std::size_t profondeur_json_max = 64;

// Counts the open arrays and objects outside strings.
bool profondeur_json_acceptable(std::string_view texte)
{
    std::size_t niveau = 0;
    bool chaine = false;
    bool echappe = false;
    for (char c : texte) {
        if (chaine) {
            if (echappe)
                echappe = false;
            else if (c == '\\')
                echappe = true;
            else if (c == '"')
                chaine = false;
        } else if (c == '"') {
            chaine = true;
        } else if (c == '[' || c == '{') {
            if (++niveau > profondeur_json_max)
                return false;
        } else if ((c == ']' || c == '}') && niveau > 0) {
            --niveau;
        }
    }
    return true;
}

} // namespace

std::expected<nlohmann::json, std::string> internet_analyser_json(std::string_view corps)
{
    if (!profondeur_json_acceptable(corps))
        return std::unexpected("trop de niveaux d'imbrication");
    try {
        return nlohmann::json::parse(corps);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::expected<nlohmann::json, std::string> internet_get_json(std::string_view adresse)
{
    auto reponse = internet_get(adresse, "application/json", 8u * 1024 * 1024);
    if (!reponse)
        return std::unexpected(reponse.error());
    if (reponse->statut != 200)
        return std::unexpected(fmt::format("HTTP {}", reponse->statut));
    auto valeur = internet_analyser_json(reponse->corps);
    if (!valeur)
        return std::unexpected(fmt::format("JSON illisible : {}", valeur.error()));
    return valeur;
}

std::expected<nlohmann::json, std::string> dicter_reponse_illisible(std::expected<nlohmann::json, std::string> analyse)
{
    if (!analyse)
        return std::unexpected("réponse de Whisper illisible");
    return analyse;
}

std::optional<std::string> dicter_champ_texte(std::optional<std::string> deja, const nlohmann::json& reponse)
{
    if (deja)
        return deja;
    if (reponse.is_object()) {
        auto it = reponse.find("texte");
        if (it != reponse.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

} // namespace zizuze::internet
