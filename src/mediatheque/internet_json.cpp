#include "mediatheque/internet_json.hpp"

#include <fmt/format.h>

namespace zizuze::mediatheque {

std::expected<nlohmann::json, std::string> internet_get_json(std::string_view adresse)
{
    auto reponse = internet_get(adresse, "application/json", 8u * 1024 * 1024);
    if (!reponse)
        return std::unexpected(reponse.error());
    if (reponse->statut != 200)
        return std::unexpected(fmt::format("HTTP {}", reponse->statut));
    try {
        return nlohmann::json::parse(reponse->corps);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(fmt::format("JSON illisible : {}", e.what()));
    }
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

} // namespace zizuze::mediatheque
