#include "archives/antivirus.hpp"

#include <filesystem>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "archives/mod/fenetres.hpp"

namespace zizuze::archives {

namespace {

void conclure(const std::shared_ptr<Analyse>& analyse)
{
    auto e = analyse->etat.verrouiller();
    if (!e.empoisonne())
        *e = Indisponible{"gatekeeper", "quarantaine conservée"};
}

} // namespace

std::shared_ptr<Analyse> lancer_analyse(const std::filesystem::path&)
{
    auto analyse = std::make_shared<Analyse>();
    try {
        std::thread([analyse] { conclure(analyse); }).detach();
    } catch (const std::system_error&) {
        conclure(analyse);
    }
    return analyse;
}

std::expected<void, std::string> refuser_si_menace(const std::shared_ptr<Analyse>& analyse)
{
    auto e = analyse->etat.verrouiller();
    if (!e.empoisonne() && std::holds_alternative<Menace>(*e))
        return std::unexpected("menace:l'antivirus a trouvé une menace dans cette archive");
    return {};
}

std::expected<nlohmann::json, std::string> vue_analyse(const std::shared_ptr<Analyse>& analyse)
{
    auto e = analyse->etat.verrouiller();
    if (e.empoisonne())
        return std::unexpected(erreur_verrou());
    nlohmann::json v = nlohmann::json::object();
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, EnCours>) {
                v["etat"] = "en-cours";
                v["moteur"] = nullptr;
            } else if constexpr (std::is_same_v<T, Sain>) {
                v["etat"] = "sain";
                v["moteur"] = s.moteur;
            } else if constexpr (std::is_same_v<T, Menace>) {
                v["etat"] = "menace";
                v["moteur"] = s.moteur;
                v["detail"] = s.detail;
            } else {
                v["etat"] = "indisponible";
                v["moteur"] = s.moteur ? nlohmann::json(*s.moteur) : nlohmann::json(nullptr);
                v["detail"] = s.detail;
            }
        },
        *e);
    return v;
}

} // namespace zizuze::archives
