#include "capture_native/commandes.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "cadre/arguments.hpp"
#include "cadre/application.hpp"
#include "cadre/pont.hpp"
#include "capture_native/ecran_portail.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/session.hpp"
#include "capture_native/son_systeme.hpp"
#include "capture_native/sonde.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fenetres_reservees.hpp"

namespace zizuze::capture_native {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

namespace {

// Absent, null or a JSON value that is not an object count as no settings.
json valeur_brute(cadre::Extraction& x, std::string_view cle)
{
    auto v = x.optionnel<json>(cle);
    if (!v || !*v)
        return json();
    return std::move(**v);
}

// The capture state, for the main window only.
struct EtatDeLaPrincipale {
    std::expected<std::shared_ptr<EtatCaptureNative>, std::string> lire(const cadre::Extraction& x) const
    {
        return cadre::etat_garde<EtatCaptureNative>(x, coquille::exiger_principale);
    }
};

constexpr auto ATTENTE_MS = cadre::requis<std::uint32_t>("attenteMs");
constexpr EtatDeLaPrincipale ETAT_CAPTURE{};
// The sound's session is required; the capture's may be left out.
constexpr auto SESSION_SON = cadre::requis<std::uint64_t>("session");
constexpr auto SESSION_CAPTURE = cadre::facultatif<std::uint64_t>("session");

} // namespace

void capture_native_demarrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = ETAT_CAPTURE.lire(x);
        if (!etat)
            return std::unexpected(etat.error());
        auto zone = zone_controlee_de(x);
        if (!zone)
            return std::unexpected(zone.error());
        json reglages = valeur_brute(x, "reglages");
        {
            // A capture that ends by itself is told to the main page. The state does not keep
            // the application alive (the application holds the state).
            std::lock_guard l((*etat)->verrou_session);
            (*etat)->avertir_page = [noyau = std::weak_ptr(appel.appli.noyau())](std::uint64_t session,
                                                                              const std::string& erreur) {
                auto n = noyau.lock();
                if (!n)
                    return;
                if (auto f = cadre::Application(n).fenetre("main"))
                    (void)f->evaluer(
                        cadre::script_evenement("capture-native", json{{"erreur", erreur}, {"session", session}}));
            };
        }
        return cadre::attendre_bloquant(appel.appli, [etat = *etat, zone = *zone, reglages] {
            auto d = demarrer_capture(etat, reglages, zone ? zone() : std::nullopt);
            if (!d)
                return Resultat(std::unexpected(d.error()));
            json r{{"session", d->session}, {"config", json::parse(d->config)}};
            return Resultat(cadre::ReponseIpc::json(std::move(r)));
        }, "démarrage interrompu : ");
    });
}

void capture_native_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, ATTENTE_MS, SESSION_CAPTURE, ETAT_CAPTURE);
        if (!p)
            return std::unexpected(p.error());
        auto& [attente, session, etat] = *p;
        auto l = session_a_lire(*etat, session);
        if (!l)
            return std::unexpected(l.error());
        return cadre::attendre_bloquant(appel.appli, [l = *l, attente = attente] {
            return Resultat(cadre::ReponseIpc::brut(lire_paquets(*l.file, *l.arret, l.debut, attente)));
        }, "lecture interrompue : ");
    });
}

void capture_native_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = coquille::exiger_principale(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        return cadre::attendre_bloquant(appel.appli, [] {
            // The monitors a start could capture, in the form of the start answer's list.
            json ecrans = json::array();
            auto liste = ecrans_capturables_du_poste();
            if (liste)
                for (std::size_t i = 0; i < liste->size(); ++i)
                    ecrans.push_back(ecran_en_json((*liste)[i], i));
            // No screen to read (a compositor that does not answer, no portal, no PipeWire):
            // no capture is possible, and the page hears why.
            std::optional<std::string> raison;
            if (!liste)
                raison = liste.error();
            else if (liste->empty())
                raison = std::string("aucun écran");
            else if (session_wayland()) {
                if (!portail_disponible(false))
                    raison = std::string("portail de capture d'écran absent (org.freedesktop.portal.ScreenCast)");
                else if (auto pw = pipewire_pour_le_portail(); !pw)
                    raison = pw.error();
            }
            json r{{"possible", !raison},
                   {"actif", true},
                   {"curseurAppel", session_wayland() ? curseur_a_part_disponible() : curseur_disponible()},
                   {"ecrans", std::move(ecrans)},
                   {"encodeurs", {{"h264", json::array({"libx264"})}}}};
            if (raison)
                r["raison"] = *raison;
            return Resultat(cadre::ReponseIpc::json(std::move(r)));
        }, "état interrompu : ");
    });
}

void capture_native_arreter(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, SESSION_CAPTURE, ETAT_CAPTURE);
        if (!p)
            return std::unexpected(p.error());
        auto& [session, etat] = *p;
        arreter_session_capture(*etat, "demandé par la page", session);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void capture_native_regler(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = ETAT_CAPTURE.lire(x);
        if (!etat)
            return std::unexpected(etat.error());
        if (auto r = regler_capture(**etat, valeur_brute(x, "ordres")); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void capture_native_repli(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto raison = x.argument<std::string>("raison");
        if (!raison)
            return std::unexpected(raison.error());
        if (auto g = coquille::exiger_principale(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        coquille::journal_diagnostic(fmt::format(
            "capture native : REPLI sur la capture habituelle (getDisplayMedia) : {}", nettoyer_raison(*raison)));
        return cadre::ReponseIpc::json(nullptr);
    });
}

void capture_native_sonder(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (!preparer_dossier_capture_native())
            return std::unexpected(std::string("capture native désactivée sur ce PC"));
        return cadre::attendre_bloquant(appel.appli, [] {
            auto sonde = sonder_capture_native();
            coquille::journal_diagnostic(resume_sonde_ici());
            return Resultat(cadre::ReponseIpc::json(std::move(sonde)));
        }, "sonde interrompue : ");
    });
}

void son_mac_demarrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = ETAT_CAPTURE.lire(x);
        if (!etat)
            return std::unexpected(etat.error());
        return cadre::attendre_bloquant(appel.appli, [etat = *etat] {
            auto n = demarrer_son(etat);
            if (!n)
                return Resultat(std::unexpected(n.error()));
            json r{{"canaux", 2}, {"frequence", 48000}, {"session", *n}};
            return Resultat(cadre::ReponseIpc::json(std::move(r)));
        }, "démarrage interrompu : ");
    });
}

void son_mac_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, ATTENTE_MS, SESSION_SON, ETAT_CAPTURE);
        if (!p)
            return std::unexpected(p.error());
        auto& [attente, session, etat] = *p;
        return cadre::attendre_bloquant(appel.appli, [etat = etat, session = session, attente = attente] {
            auto o = lire_son(*etat, session, attente);
            if (!o)
                return Resultat(std::unexpected(o.error()));
            return Resultat(cadre::ReponseIpc::brut(std::move(*o)));
        }, "lecture interrompue : ");
    });
}

void son_mac_arreter(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, SESSION_SON, ETAT_CAPTURE);
        if (!p)
            return std::unexpected(p.error());
        auto& [session, etat] = *p;
        arreter_session_son(*etat, true, session, "demandé par la page");
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::capture_native
