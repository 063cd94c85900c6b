#include "pdf/description.hpp"

#include <nlohmann/json.hpp>

#include "documents/instantane.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/gardes.hpp"
#include "fichiers/jetons.hpp"
#include "pdf/etat.hpp"

namespace zizuze::pdf {

namespace {

// The window's tokens go with it, and its unsaved work no longer holds a quit.
void fenetre_detruite(const cadre::Application& appli, const std::string& label, const std::string&)
{
    fichiers::fichiers_oublier_jetons(appli, label);
    documents::travail_en_cours_regler(appli, label, false);
}

// A window on a file of this computer comes back on it; one on a document of the site, by
// the site's address ("r") or draft ("brouillon") and the tool it showed; none of both: no
// record.
bool fiche_pdf(const cadre::Application& appli, const cadre::Fenetre& fenetre, const std::string&,
               nlohmann::json& fiche)
{
    if (auto chemin = documents::fichier_de_fenetre(appli, description_pdf(), fenetre.label())) {
        fiche["chemin"] = fichiers::texte_de_chemin(*chemin);
        return true;
    }
    auto e = fenetre.etat();
    if (!e)
        return false;
    auto p = documents::parametres_d_adresse(e->url);
    if (!p.contains("r") && !p.contains("brouillon"))
        return false;
    auto valeur = [&](const char* cle) { return p.contains(cle) ? nlohmann::json(p[cle]) : nlohmann::json(); };
    fiche["r"] = valeur("r");
    fiche["brouillon"] = valeur("brouillon");
    fiche["outil"] = valeur("outil");
    fiche["titre"] = documents::titre_de_document(e->titre);
    return true;
}

constexpr std::string_view CLES_DOCUMENT[] = {"r", "brouillon"};

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows save through the save panel, keep an update waiting, close with the session.
    .labels = {.sorte = "pdf", .prefixe = "pdf-", .enregistrement_document = true, .travail = true,
               .fin_de_session = true},
    .fiche = fiche_pdf,
    .cles_document = CLES_DOCUMENT,
    .rouvre_avec_chemin = true,
    // Without a file, a PDF of the site.
    .rouvre_sans_chemin = true,
    .page_site = "/pdf?",
    // Without the site, a notice: the PDF tools are the site's.
    .page_hors_ligne = "?sorte=pdf&",
    .titre_par_defaut = "document.pdf",
    .refus = "réservé aux fenêtres de l'éditeur PDF",
    .sans_fichier = "aucun fichier du PC pour cette fenêtre",
    .echec = "fenêtre de l'éditeur PDF impossible : ",
    .ignore = "PDF ignoré",
    .sans_chemin = "PDF sans chemin",
    .ouverture = ouvreurs::pdf,
    .marque_dossier = true,
    .recents = false,
    .diaporamas = false,
    .fonction_fermeture = "",
    .commande_fermer = "pdf_fermer",
    .liens = documents::liens_de<FichiersPdf>,
    .fenetre_detruite = fenetre_detruite,
    .nom_hors_ligne = true,
};

} // namespace

const documents::DescriptionSorte& description_pdf()
{
    return DESCRIPTION;
}

} // namespace zizuze::pdf
