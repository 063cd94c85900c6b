#include "mediatheque/enregistrements/tache_piste_json.hpp"

#include <cmath>

namespace zizuze::mediatheque {

nlohmann::json tache_piste_json(std::span<const TachePiste> taches)
{
    auto texte_ou_nul = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(nullptr); };
    nlohmann::json tableau = nlohmann::json::array();
    for (const TachePiste& t : taches) {
        nlohmann::json o = nlohmann::json::object();
        o["audio"] = t.audio;
        o["creeLe"] = t.creeLe;
        o["dureeS"] = std::isfinite(t.dureeS) ? nlohmann::json(t.dureeS) : nlohmann::json(nullptr);
        o["erreur"] = texte_ou_nul(t.erreur);
        o["etat"] = t.etat;
        o["fait"] = t.fait;
        o["id"] = t.id;
        o["langue"] = texte_ou_nul(t.langue);
        o["media"] = t.media;
        o["mode"] = t.mode;
        o["piste"] = texte_ou_nul(t.piste);
        o["total"] = t.total;
        tableau.push_back(std::move(o));
    }
    return tableau;
}

} // namespace zizuze::mediatheque
