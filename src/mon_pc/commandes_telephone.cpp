// The commands the site page uses for the phone: its requests, its reads, and the folders
// the user opens to it.
#include <nlohmann/json.hpp>

#include "cadre/arguments.hpp"
#include "cadre/choix_dossier.hpp"
#include "cadre/dialogues.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "mon_pc/commandes.hpp"
#include "mon_pc/commandes_communes.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/question_appairage.hpp"
#include "mon_pc/telephone/lecture.hpp"
#include "mon_pc/vues.hpp"

namespace zizuze::mon_pc {

namespace {

using detail::Reponse;
using json = nlohmann::json;

using detail::ETAT_MON_PC;

// The user confirms every pairing in a native dialog over the main window, in the session's
// language; the request comes from the page.
bool confirmer_appairage(const cadre::Application& appli, const DemandeAppairage& demande)
{
    auto r = appli.dialogue_bloquant(question_appairage(demande, coquille::langue_systeme()));
    return r && r->accepte;
}

ResultatDemande sur_le_pool(const cadre::Application& appli, std::function<ResultatDemande()> travail)
{
    try {
        return appli.runtime().bloquant(std::move(travail)).get();
    } catch (const std::exception& e) {
        return std::unexpected(ErreurMonPc::disque(e.what()));
    }
}

struct Connu {
    std::string_view cle;
    std::string_view nom;
};
constexpr Connu CONNUS[] = {{"documents", "Documents"},
                            {"telechargements", "T\u00e9l\u00e9chargements"},
                            {"images", "Images"},
                            {"bureau", "Bureau"}};

} // namespace

void monpc_demande(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::requis<json>("demande"), ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [demande, m] = *p;
        const cadre::Application appli = x.appli();
        ServicesDemande services;
        services.confirmer_appairage = [appli](const DemandeAppairage& d) { return confirmer_appairage(appli, d); };
        services.lourd = [appli](std::function<ResultatDemande()> f) { return sur_le_pool(appli, std::move(f)); };
        auto r = traiter_demande_telephone(*m, demande, services);
        if (!r)
            return std::unexpected(code_pour_page(r.error()));
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void monpc_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::requis<std::string>("session"), cadre::requis<std::string>("j"),
                                        cadre::requis<std::uint64_t>("debut"), cadre::requis<std::uint64_t>("longueur"),
                                        cadre::requis<bool>("telecharger"), ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [session, j, debut, longueur, telecharger, m] = *p;
        auto r = lire_pour_telephone(*m, session, j, debut, longueur, telecharger);
        if (!r)
            return std::unexpected(code_pour_page(r.error()));
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void monpc_ajouter_dossier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::facultatif<std::string>("connu"), cadre::requis<std::string>("droit"),
                                        ETAT_MON_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [connu, texte_droit, m] = *p;
        const auto droit = droit_depuis_texte(texte_droit);
        if (!droit)
            return std::unexpected("droit");
        fs::path chemin;
        std::string nom;
        if (connu) {
            const Connu* k = nullptr;
            for (const auto& c : CONNUS)
                if (c.cle == *connu)
                    k = &c;
            if (!k)
                return std::unexpected("connu");
            auto dossier = dossier_connu(*m, k->cle);
            if (!dossier)
                return std::unexpected("introuvable");
            chemin = *dossier;
            nom = k->nom;
        } else {
            auto choisi = cadre::choisir_dossier(x.appli(), "main");
            if (!choisi)
                return std::unexpected(std::move(choisi.error()));
            if (!*choisi)
                return cadre::ReponseIpc::json(nullptr);
            chemin = std::move(**choisi);
        }
        auto canonique = dossiers_gardes::verifier_dossier_partage(chemin, m->interdits);
        if (!canonique)
            return std::unexpected(code_pour_page(canonique.error()));
        // A path that cannot be written as text could never be saved: refused before it is kept.
        if (!coquille::utf8_valide(canonique->native()))
            return std::unexpected("nom");
        if (nom.empty())
            nom = coquille::nom_du_chemin(*canonique);
        nom = std::string(coquille::premiers_caracteres(nom, 60));
        {
            auto c = m->config.verrouiller();
            if (c.empoisonne())
                return std::unexpected("session");
            const auto deja = std::any_of(c->dossiers.begin(), c->dossiers.end(), [&](const Dossier& d) {
                return dossiers_gardes::composants_comparables(d.chemin) ==
                       dossiers_gardes::composants_comparables(*canonique);
            });
            if (!deja) {
                if (c->dossiers.size() >= DOSSIERS_MAX)
                    return std::unexpected("taille");
                auto id = hasard_hex(8);
                if (!id)
                    return std::unexpected(code_pour_page(ErreurMonPc::disque("source de hasard indisponible")));
                c->dossiers.push_back(Dossier{*id, nom, *canonique, *droit, false});
            }
            if (auto r = enregistrer_config_mon_pc(*m, *c); !r)
                return std::unexpected(code_pour_page(r.error()));
        }
        return cadre::ReponseIpc::json(vue_mon_pc(*m));
    });
}

} // namespace zizuze::mon_pc
