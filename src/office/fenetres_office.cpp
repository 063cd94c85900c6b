#include "office/fenetres_office.hpp"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/gardes.hpp"
#include "documents/reouverture.hpp"
#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"
#include "hors_ligne/sonde.hpp"
#include "office/etat.hpp"
#include "office/fichiers_office.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::office {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

std::string label_de(std::string_view id)
{
    return std::string(PREFIXE_OFFICE) + std::string(id);
}

std::string_view marque_dossier(const fs::path& chemin)
{
    switch (documents::etat_ecriture(chemin)) {
    case documents::EtatEcriture::garde: return "&tmp=pj";
    case documents::EtatEcriture::lecture_seule: return "&tmp=ls";
    default: return "";
    }
}

} // namespace

std::expected<void, std::string> office_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                      std::string_view titre, const std::string& requete,
                                                      bool hors_ligne)
{
    std::string page = (hors_ligne ? "?" : "/office?") + requete;
    auto f = documents::ouvrir_fenetre_editeur(appli, label_de(id), page, titre, hors_ligne, false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::office);
    return {};
}

std::expected<std::string, std::string> office_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                   const fs::path& chemin, std::string_view extra)
{
    if (auto lu = office_lire_contenu(chemin); !lu)
        return std::unexpected(lu.error());
    auto etat = appli.etat<FichiersPc>();
    if (!etat)
        return std::unexpected("fenêtre de l'éditeur impossible : état absent");
    std::optional<std::string> existant;
    {
        auto g = etat->fenetres.verrouiller();
        if (!g.empoisonne())
            for (const auto& [id, lie] : *g)
                if (coquille::meme_fichier(lie, chemin)) {
                    existant = id;
                    break;
                }
    }
    std::string id;
    if (existant && appli.fenetre(label_de(*existant))) {
        id = *existant;
    } else {
        id = coquille::jeton_hasard().substr(0, 24);
        auto g = etat->fenetres.verrouiller();
        if (!g.empoisonne())
            (*g)[id] = chemin;
    }
    std::string titre = coquille::nom_de_fichier_ou(chemin, "document");
    const bool hors_ligne = !hors_ligne::hors_ligne_sonder_si_besoin(appli);
    std::string requete = "f=" + id + std::string(marque_dossier(chemin)) + std::string(extra);
    if (auto r = office_creer_fenetre(appli, id, titre, requete, hors_ligne); !r) {
        auto g = etat->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
        return std::unexpected("fenêtre de l'éditeur impossible : " + r.error());
    }
    hors_ligne::hors_ligne_retenir_recent(appli, chemin);
    return label_de(id);
}

std::expected<void, std::string> office_ouvrir_chemin(const cadre::Application& appli, const fs::path& chemin)
{
    auto r = office_ouvrir_pour_fichier(appli, chemin, "");
    if (!r)
        return std::unexpected(r.error());
    return {};
}

std::uint32_t office_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                     std::string_view dossier)
{
    return demarrage::ouvrir_chacun(
        demarrage::office, arguments, dossier, [&](const std::string& chemin) { return office_ouvrir_pour_fichier(appli, chemin, ""); },
        "document ignoré");
}

void installer_fenetres_office()
{
    demarrage::installer_ouvreur(demarrage::office, office_ouvrir_fichiers);
    hors_ligne::installer_lecteur_office(office_ouvrir_chemin);
    documents::installer_rouvreur(documents::SorteDocument::office,
                                  documents::rouvreur_par_chemin(office_ouvrir_pour_fichier, "document sans chemin"));
}

void office_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        if (fenetre->label() != "main")
            return std::unexpected("réservé à la fenêtre principale");
        if (!coquille::id_hex24_valide(*id))
            return std::unexpected("identifiant refusé");
        auto fil = plateforme::Fil::lancer("office-ouvrir-fenetre", [appli = x.appli(), id = *id, titre = *titre] {
            if (auto r = office_creer_fenetre(appli, id, titre, "d=" + id, false); !r)
                fmt::print(stderr, "fenêtre de l'éditeur Office impossible : {}\n", r.error());
        });
        if (!fil)
            return std::unexpected(fil.error());
        fil->detacher();
        return cadre::ReponseIpc::json(nullptr);
    });
}

void office_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (!est_fenetre_office(fenetre->label()))
            return std::unexpected(REFUS_PAS_OFFICE);
        documents::detruire_diaporamas(x.appli(), fenetre->label());
        if (auto r = fenetre->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void office_fermer_diaporamas(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        const std::string& label = x.requete().fenetre;
        if (!est_fenetre_office(label))
            return std::unexpected(REFUS_PAS_OFFICE);
        documents::detruire_diaporamas(x.appli(), label);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::office
