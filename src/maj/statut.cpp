#include "maj/statut.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "controle/etat.hpp"
#include "fichiers/etat.hpp"
#include "maj/dossier.hpp"
#include "maj/version.hpp"
#include "veille/veille.hpp"

namespace zizuze::maj {

std::string maj_etat_actuel(const ContexteMaj& c)
{
    // The other locks first: never Maj, then another lock.
    auto attente = c.raison_attente ? c.raison_attente() : std::nullopt;
    bool automatique = maj_auto_active(c);
    DonneesMaj d;
    {
        auto g = c.maj->donnees.verrouiller();
        d = *g;
    }
    auto optionnel = [](const auto& o) -> nlohmann::json { return o ? nlohmann::json(*o) : nlohmann::json(); };
    nlohmann::ordered_json j;
    j["priseEnCharge"] = true;
    j["versionActuelle"] = std::string(version_appli());
    j["phase"] = texte_phase(d.phase);
    j["erreur"] = d.phase == PhaseMaj::erreur && d.erreur ? nlohmann::json(texte_erreur(*d.erreur)) : nlohmann::json();
    j["version"] = optionnel(d.version);
    j["notes"] = optionnel(d.notes);
    j["taille"] = optionnel(d.taille);
    j["recu"] = d.recu;
    j["total"] = optionnel(d.total);
    j["verification"] = d.verification;
    j["derniereVerif"] = optionnel(d.derniere_verif);
    j["prochainEssai"] = optionnel(d.prochain_essai);
    j["auto"] = automatique;
    j["attente"] = optionnel(attente);
    j["systeme"] = "mac";
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool sonnerie_recente()
{
    auto g = sonnerie_depuis().verrouiller();
    if (g.empoisonne() || !*g)
        return false;
    return std::chrono::steady_clock::now() - **g < std::chrono::seconds(90);
}

std::optional<std::string> maj_raison_attente(const cadre::Application& appli)
{
    bool appel = veille::veille_raison_active("appel") || sonnerie_recente();
    bool controle = veille::veille_raison_active("controle");
    if (auto e = appli.etat<controle::EtatControle>()) {
        auto g = e->session.verrouiller();
        controle = controle || *g != nullptr;
    }
    bool document = false;
    if (auto t = appli.etat<fichiers::TravailEnCours>()) {
        auto g = t->fenetres.verrouiller();
        if (!g.empoisonne()) {
            auto it = g->find("main");
            document = it != g->end() && it->second;
        }
    }
    if (appel)
        return "appel";
    if (controle)
        return "controle";
    if (document)
        return "document";
    return std::nullopt;
}

void maj_publier_etat(const cadre::Application& appli)
{
    auto principale = appli.fenetre("main");
    if (!principale)
        return;
    auto json = maj_etat_actuel(contexte_de(appli));
    (void)principale->evaluer("window.__zizuzeMaj=" + json +
                              ";window.dispatchEvent(new CustomEvent('zizuze:maj',{detail:" + json + "}));");
}

void reinitialiser(DonneesMaj& d)
{
    d = DonneesMaj{};
}

std::uint64_t maintenant_ms()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

} // namespace zizuze::maj
