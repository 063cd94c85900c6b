#include "office/commandes_office.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/url.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/dernier_dossier.hpp"
#include "fichiers/documents_locaux.hpp"
#include "documents/brouillons.hpp"
#include "documents/sortes/enregistrer_sous.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "fichiers/dialogues.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/noms.hpp"
#include "hors_ligne/recents.hpp"
#include "office/brouillons_office.hpp"
#include "office/etat.hpp"
#include "office/fenetres_office.hpp"
#include "office/fichiers_office.hpp"
#include "plateforme/ascii.hpp"
#include "office/description_office.hpp"

namespace zizuze::office {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

constexpr std::array<std::string_view, 4> FORMATS_NOUVEAU{"docx", "xlsx", "pptx", "csv"};

std::optional<std::string> nom_entete(const coquille::EntetesIpc& entetes)
{
    auto brut = coquille::entete_texte(entetes, "x-brenza-nom");
    if (!brut)
        return std::nullopt;
    return fichiers::decoder_pourcent(*brut);
}

// The start folder of the save dialogs: the last folder, else the user's documents folder.
std::optional<std::string> dossier_depart()
{
    auto d = coquille::chemin_ou_dossier_documents(coquille::lire_dernier_dossier());
    if (!d)
        return std::nullopt;
    return d->string();
}

// The save panel on the blocking pool; none when the user cancelled (or declined to replace
// a file named only by the added extension).
std::expected<std::optional<fs::path>, std::string> demander_chemin(const cadre::Application& appli,
                                                                    const std::string& label,
                                                                    const std::string& extension,
                                                                    const std::string& propose)
{
    auto choix = cadre::attendre_bloquant(
        appli,
        [appli, label, extension, propose, dossier = dossier_depart()] {
            return fichiers::dialogue_enregistrer_extension(appli, label, extension, propose, dossier);
        },
        "dialogue interrompu : ");
    if (!choix)
        return std::unexpected(choix.error());
    if (!*choix)
        return std::optional<fs::path>();
    // An address that names no local file is a failure, not a cancel.
    auto chemin = cadre::chemin_local_choisi(**choix);
    if (!chemin)
        return std::unexpected("URL is not a valid path");
    return documents::nom_etendu_confirme(appli, label, *chemin, extension, "document");
}

// The size and content rules of the two saves of an open document.
std::expected<void, std::string> verifier_envoi(std::string_view extension, std::span<const std::uint8_t> octets)
{
    if (octets.size() > TAILLE_MAX_OFFICE || (octets.empty() && !format_texte(extension)))
        return std::unexpected("taille refusée");
    if (!office_contenu_conforme(extension, octets))
        return std::unexpected("le contenu ne correspond pas à l'extension du fichier");
    return {};
}

} // namespace

void office_prendre_fichier_pc(cadre::Appel& appel)
{
    documents::donner_fichier_de_fenetre(appel, description_office(), office_lire_contenu);
}

void office_enregistrer_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto envoi = documents::envoi_de_fenetre(x, description_office());
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [chemin, octets] = *envoi;
        auto extension = office_extension_reconnue(chemin);
        if (!extension)
            return std::unexpected("format non pris en charge");
        if (auto v = verifier_envoi(*extension, octets); !v)
            return std::unexpected(v.error());
        if (documents::brouillon_a_trancher(x.requete().fenetre))
            return std::unexpected(documents::ERREUR_BROUILLON_A_TRANCHER);
        if (auto r = fichiers::enregistrer_document(chemin, octets); !r)
            return std::unexpected(r.error());
        office_brouillon_supprimer(chemin);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void office_enregistrer_sous_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        const std::string& label = x.requete().fenetre;
        auto courant = office_fichier_de_fenetre(x.appli(), label);
        if (!courant)
            return std::unexpected(courant.error());
        const std::string id = label.substr(PREFIXE_OFFICE.size());
        auto extension = office_extension_reconnue(*courant);
        if (!extension)
            return std::unexpected("format non pris en charge");
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = verifier_envoi(*extension, *octets); !v)
            return std::unexpected(v.error());
        std::string nom = nom_entete(x.requete().entetes).value_or(coquille::nom_de_fichier_ou(*courant, "document"));
        auto chemin = demander_chemin(x.appli(), label, *extension, office_nom_par_defaut(nom, *extension));
        if (!chemin)
            return std::unexpected(chemin.error());
        if (!*chemin)
            return cadre::ReponseIpc::json(nullptr);
        const fs::path& cible = **chemin;
        if (auto r = fichiers::enregistrer_document(cible, *octets); !r)
            return std::unexpected(r.error());
        coquille::retirer_quarantaine(cible);
        coquille::retenir_dernier_dossier(cible);
        if (auto etat = x.appli().etat<FichiersPc>()) {
            auto g = etat->fenetres.verrouiller();
            if (!g.empoisonne())
                (*g)[id] = cible;
        }
        std::string nouveau = coquille::nom_de_fichier_ou(cible, "document");
        if (auto f = x.appli().fenetre(label))
            (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(nouveau)});
        hors_ligne::hors_ligne_retenir_recent(x.appli(), cible);
        return cadre::ReponseIpc::json(nouveau);
    });
}

void office_nouveau_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        const std::string& label = x.requete().fenetre;
        if (label != "main")
            return std::unexpected("réservé à la fenêtre principale");
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        auto nom = fichiers::fichiers_nom_autorise(nom_entete(x.requete().entetes).value_or(""));
        if (!nom)
            return std::unexpected(nom.error());
        const auto& [fichier, extension] = *nom;
        if (std::find(FORMATS_NOUVEAU.begin(), FORMATS_NOUVEAU.end(), extension) == FORMATS_NOUVEAU.end())
            return std::unexpected(fmt::format("format non autorisé : {}", extension));
        if (octets->empty() || octets->size() > TAILLE_MAX_OFFICE || !office_contenu_conforme(extension, *octets))
            return std::unexpected("le contenu n'est pas un document Office");
        auto chemin = demander_chemin(x.appli(), label, extension, fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        if (!*chemin)
            return cadre::ReponseIpc::json(false);
        const fs::path& cible = **chemin;
        if (auto r = fichiers::enregistrer_document(cible, *octets); !r)
            return std::unexpected(r.error());
        coquille::retenir_dernier_dossier(cible);
        if (auto r = office_ouvrir_chemin(x.appli(), cible); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(true);
    });
}

} // namespace zizuze::office
