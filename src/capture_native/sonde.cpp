#include "capture_native/sonde.hpp"

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capture_native/ecran_portail.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/portail.hpp"
#include "coquille/dossiers_appli.hpp"

namespace zizuze::capture_native {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::optional<fs::path> dossier_capture_native()
{
    // Always under the data folder: never a path relative to the working directory.
    auto d = coquille::dossier_appli();
    if (!d)
        return std::nullopt;
    return *d / "capture_native";
}

bool preparer_dossier_capture_native()
{
    auto d = dossier_capture_native();
    if (!d)
        return false;
    std::error_code ec;
    fs::create_directories(*d, ec);
    if (ec)
        return false;
    // Our own folders stay private.
    fs::permissions(*d, fs::perms::owner_all, ec);
    return fs::is_directory(*d, ec);
}

json sonder_capture_native()
{
    return json{{"capture", {{"ok", false}, {"erreur", "Windows seulement pour l'instant"}}},
                {"encodeurs", json::array()}};
}

std::string resume_sonde(const json& sonde)
{
    const json* capture = nullptr;
    if (sonde.is_object())
        if (auto c = sonde.find("capture"); c != sonde.end() && c->is_object())
            capture = &*c;
    auto nombre = [&](const char* cle) -> std::string {
        if (!capture)
            return "null";
        auto it = capture->find(cle);
        return it == capture->end() ? "null" : it->dump();
    };
    bool ok = false;
    std::string erreur;
    if (capture) {
        if (auto it = capture->find("ok"); it != capture->end() && it->is_boolean())
            ok = it->get<bool>();
        if (auto it = capture->find("erreur"); it != capture->end() && it->is_string())
            erreur = " erreur=" + it->get<std::string>();
    }
    std::string encodeurs;
    if (sonde.is_object())
        if (auto e = sonde.find("encodeurs"); e != sonde.end() && e->is_array())
            for (const auto& el : *e) {
                auto texte = [&](const char* cle) -> std::string {
                    if (!el.is_object())
                        return "?";
                    auto it = el.find(cle);
                    return it != el.end() && it->is_string() ? it->get<std::string>() : "?";
                };
                if (!encodeurs.empty())
                    encodeurs += ", ";
                encodeurs += fmt::format("{} {} ({})", texte("codec"), texte("fournisseur"), texte("nom"));
            }
    return fmt::format("capture native : {} {}x{} {} img/s ({} img en {} ms){} ; encodeurs matériels : [{}]",
                       ok ? "OK" : "ÉCHEC", nombre("largeur"), nombre("hauteur"), nombre("images_par_seconde"),
                       nombre("images"), nombre("duree_ms"), erreur, encodeurs);
}

std::string resume_sonde_ici()
{
    const bool wayland = session_wayland();
    auto ecrans = ecrans_capturables_du_poste();
    if (!ecrans)
        return fmt::format("capture native : pas de sonde de mesure sous Linux ; capture {} impossible : {}",
                           wayland ? "Wayland" : "X11", ecrans.error());
    std::string liste;
    for (const auto& e : *ecrans)
        liste += fmt::format("{}({}, {}, {}, {})", liste.empty() ? "" : ", ", e.x_px, e.y_px, e.largeur_px,
                             e.hauteur_px);
    if (!wayland)
        return fmt::format("capture native : pas de sonde de mesure sous Linux ; capture X11 possible sur [{}], "
                           "encodeur libx264",
                           liste);
    // On Wayland the portal captures; whether it is there is known without opening a session.
    if (!portail_disponible(false))
        return fmt::format("capture native : pas de sonde de mesure sous Linux ; écrans Wayland [{}] ; capture "
                           "impossible : portail de capture d'écran absent (org.freedesktop.portal.ScreenCast)",
                           liste);
    if (auto pw = pipewire_pour_le_portail(); !pw)
        return fmt::format("capture native : pas de sonde de mesure sous Linux ; écrans Wayland [{}] ; capture "
                           "impossible : {}",
                           liste, pw.error());
    // Remote control as a session of it can be made here, not as the portal's interface says.
    const auto prise = prise_en_main_du_bureau();
    return fmt::format("capture native : pas de sonde de mesure sous Linux ; capture Wayland par le portail de "
                       "bureau (ScreenCast, PipeWire) possible sur [{}], encodeur libx264 ; prise en main {}",
                       liste, prise ? std::string("possible (portail RemoteDesktop)") : "impossible : " + prise.error());
}

void sonde_au_demarrage()
{
    std::this_thread::sleep_for(std::chrono::seconds(2));
    coquille::journal_diagnostic(resume_sonde_ici());
}

} // namespace zizuze::capture_native
