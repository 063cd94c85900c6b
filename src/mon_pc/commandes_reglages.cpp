// The settings commands of the main page: access switch, rights, folders, phones, cut-off,
// keep-awake preference, desktop drops, journal and notifications.
#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cadre/arguments.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "mon_pc/commandes.hpp"
#include "mon_pc/commandes_communes.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/vues.hpp"

namespace zizuze::mon_pc {

namespace detail {

std::expected<std::shared_ptr<MonPc>, std::string> etat_appel(const cadre::Extraction& x)
{
    if (auto f = exiger_fenetre_principale(x.requete().fenetre); !f)
        return std::unexpected(f.error());
    auto e = x.etat<EtatMonPc>();
    if (!e)
        return std::unexpected(e.error());
    return charger_etat_mon_pc(**e);
}

} // namespace detail

namespace {

using detail::Reponse;
using json = nlohmann::json;
constexpr const char* NOM_RECUS = "Re\u00e7us de mon t\u00e9l\u00e9phone";

using detail::ETAT_MON_PC;

// The keys several commands share.
constexpr auto ID = cadre::requis<std::string>("id");
constexpr auto ACTIF = cadre::requis<bool>("actif");

Reponse vue(MonPc& m)
{
    return cadre::ReponseIpc::json(vue_mon_pc(m));
}

// Changes the settings under their lock and saves them; the view after a success.
template <class F>
Reponse changer(MonPc& m, F&& changement)
{
    {
        auto c = m.config.verrouiller();
        if (c.empoisonne())
            return std::unexpected("session");
        if (auto r = std::forward<F>(changement)(*c); !r)
            return std::unexpected(code_pour_page(r.error()));
        if (auto r = enregistrer_config_mon_pc(m, *c); !r)
            return std::unexpected(code_pour_page(r.error()));
    }
    return vue(m);
}

// The folder that receives the phone's files, made the first time access is switched on.
ResultatMonPc<void> ajouter_dossier_recus(Config& c, const std::optional<fs::path>& telechargements)
{
    if (!telechargements || c.dossiers.size() >= DOSSIERS_MAX ||
        std::any_of(c.dossiers.begin(), c.dossiers.end(), [](const Dossier& d) { return d.recus; }))
        return {};
    const fs::path dossier = *telechargements / NOM_RECUS;
    std::error_code ec;
    fs::create_directories(dossier, ec);
    if (ec)
        return std::unexpected(ErreurMonPc::disque(ec.message()));
    const fs::path canonique = dossiers_gardes::chemin_canonique(dossier);
    if (!coquille::utf8_valide(canonique.native()))
        return std::unexpected(ErreurMonPc::disque("path contains invalid UTF-8 characters"));
    auto id = hasard_hex(8);
    if (!id)
        return std::unexpected(ErreurMonPc::disque("source de hasard indisponible"));
    c.dossiers.push_back(Dossier{*id, NOM_RECUS, canonique, DroitDossier::recevoir, true});
    return {};
}

} // namespace

void monpc_activer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ACTIF, ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [actif, m] = *p;
        const auto telechargements = dossier_connu(*m, "telechargements");
        if (!actif)
            couper_sessions(*m);
        auto r = changer(*m, [&](Config& c) -> ResultatMonPc<void> {
            c.actif = actif;
            return actif ? ajouter_dossier_recus(c, telechargements) : ResultatMonPc<void>{};
        });
        if (r)
            journal_mon_pc(m->dossier_appli, "", actif ? "active" : "desactive", "");
        return r;
    });
}

void monpc_droit(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ID, cadre::requis<std::string>("droit"), ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, texte, m] = *p;
        const auto droit = droit_depuis_texte(texte);
        if (!droit)
            return std::unexpected("droit");
        return changer(*m, [&](Config& c) -> ResultatMonPc<void> {
            for (auto& d : c.dossiers)
                if (d.id == id) {
                    d.droit = *droit;
                    return {};
                }
            return echec(ErreurMonPc::Sorte::introuvable);
        });
    });
}

void monpc_retirer_dossier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ID, ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, m] = *p;
        {
            auto c = m->config.verrouiller();
            if (c.empoisonne())
                return std::unexpected("session");
            std::erase_if(c->dossiers, [&](const Dossier& d) { return d.id == id; });
            for (auto& t : c->telephones)
                if (t.sauvegarde.racine == id)
                    t.sauvegarde.racine.reset();
            auto r = enregistrer_config_mon_pc(*m, *c);
            // No longer shared in memory: its tokens and uploads go whether the save worked or not.
            oublier_dossier(*m, id);
            if (!r)
                return std::unexpected(code_pour_page(r.error()));
        }
        return vue(*m);
    });
}

void monpc_oublier_telephone(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ID, cadre::requis<bool>("sauvegardeSeulement"), ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, seulement, m] = *p;
        if (seulement)
            return changer(*m, [&](Config& c) -> ResultatMonPc<void> {
                for (auto& t : c.telephones)
                    if (t.id == id) {
                        t.sauvegarde.active = false;
                        break;
                    }
                return {};
            });
        oublier_sessions(*m, [&](const std::string&, const SessionTelephone& s) { return s.tel == id; });
        return changer(*m, [&](Config& c) -> ResultatMonPc<void> {
            std::erase_if(c.telephones, [&](const Telephone& t) { return t.id == id; });
            return {};
        });
    });
}

void monpc_couper_tout(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto m = detail::etat_appel(x);
        if (!m)
            return std::unexpected(std::move(m.error()));
        couper_sessions(**m);
        auto r = changer(**m, [](Config& c) -> ResultatMonPc<void> {
            c.actif = false;
            c.telephones.clear();
            return {};
        });
        if (r)
            journal_mon_pc((*m)->dossier_appli, "", "coupe", "");
        return r;
    });
}

void monpc_veille(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ACTIF, ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [actif, m] = *p;
        return changer(*m, [&](Config& c) -> ResultatMonPc<void> {
            c.veille = actif;
            return {};
        });
    });
}

void monpc_pem(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, ACTIF, ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [actif, m] = *p;
        if (auto g = m->pem.verrouiller(); !g.empoisonne())
            *g = actif;
        return cadre::ReponseIpc::json(nullptr);
    });
}

void monpc_journal(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::requis<std::uint64_t>("n"), ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [n, m] = *p;
        json lignes = json::array();
        for (const auto& l : journal_recent(m->dossier_appli, static_cast<std::size_t>(std::min<std::uint64_t>(n, 500)))) {
            json v = json::parse(l, nullptr, false);
            if (!v.is_discarded())
                lignes.push_back(std::move(v));
        }
        return cadre::ReponseIpc::json(std::move(lignes));
    });
}

void monpc_notifier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::requis<std::string>("titre"), cadre::requis<std::string>("corps"),
                                        cadre::requis<std::string>("voir"), cadre::requis<std::string>("couper"));
        if (!p)
            return std::unexpected(std::move(p.error()));
        if (auto f = exiger_fenetre_principale(x.requete().fenetre); !f)
            return std::unexpected(f.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void monpc_reglages(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto m = detail::etat_appel(x);
        if (!m)
            return std::unexpected(std::move(m.error()));
        return vue(**m);
    });
}

} // namespace zizuze::mon_pc
