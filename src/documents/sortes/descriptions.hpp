// Each document window kind, described once by its own folder and registered at start: its
// identifier and labels, its record for an update restart and how that comes back, what the
// question window and the closing steps need of it; for the kinds with a file of this
// computer, the page it opens on the site and offline, the texts it answers, what goes in its
// page's query, and the state binding its windows to their files. The document base
// (documents/, and the shared openers, finders and closers of documents/sortes/fenetres.hpp)
// reads only these rows.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "cadre/application.hpp"
#include "coquille/labels_documents.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::documents {

// Window id (the label without its prefix) -> the file the window shows.
using LiensFichiers = plateforme::Verrou<std::map<std::string, std::filesystem::path>>;

// The part of a window's record its kind adds: `fiche` holds its "genre", "position" and
// "place", `id` is the label without the prefix. False: the window does not come back.
using CompleterFiche = bool (*)(const cadre::Application& appli, const cadre::Fenetre& fenetre, const std::string& id,
                                nlohmann::json& fiche);
// The window of one record of the kind, opened again at start (see documents/reouverture.hpp).
using RouvrirFiche = std::expected<std::string, std::string> (*)(const cadre::Application& appli,
                                                                 const nlohmann::json& fiche,
                                                                 const std::string& suffixe);

// One row per kind of document window, registered at start (appli/sortes_documents.cpp): what
// the document base and the modules below it know of the kind. The first part serves every
// kind; the second, from `page_site` on, the kinds whose windows show a file of this computer
// (those with `liens`).
struct DescriptionSorte {
    // Its identifier and its labels: the identifier is what the open-documents record and the
    // question page call the kind ("genre"); the labels are told by `labels.prefixe`.
    coquille::LabelsDeSorte labels{};
    // Its window's record for an update restart; none: the file bound to the window ("chemin"),
    // no record without one.
    CompleterFiche fiche = nullptr;
    // The keys of its record, beside "genre" and "chemin", that tell one document from another.
    std::span<const std::string_view> cles_document{};
    // Which of its records come back at start: with a file, without one (none of both: the
    // kind does not come back, its "genre" is unknown to the reopening).
    bool rouvre_avec_chemin = false;
    bool rouvre_sans_chemin = false;
    // What reopens a record when the kind's module installs nothing (installer_rouvreur).
    RouvrirFiche rouvrir = nullptr;
    // The name and extension the question window shows: none, the window's title cleaned and
    // the extension of that name.
    std::string (*nom_question)(std::string_view titre) = nullptr;
    std::string_view extension_question{};
    // Its module keeps its windows itself (the side notes): they are no documents of the
    // update's record nor of the drafts kept before an exit, their pages note no state, and
    // the question window says they come back.
    bool gardee_par_son_module = false;
    // A hidden window of the kind counts as closed.
    bool cachee_comme_fermee = false;
    // Its pages hold no state to note before an update restart: the kind says whether the
    // window `id` has a task that the restart would lose.
    bool (*occupee)(const cadre::Application& appli, const std::string& id) = nullptr;
    // Its pages keep drafts of their files (documents/brouillons.hpp): an unsaved one may wait
    // behind a page not loaded yet.
    bool brouillons = false;

    std::string_view page_site{};        // "/image?", followed by the query
    std::string_view page_hors_ligne{};  // the offline editor's query start; empty: the site only
    std::string_view titre_par_defaut{}; // the title of a file whose path has no name
    std::string_view refus{};            // a command called from a window of another kind
    std::string_view sans_fichier{};     // a window bound to no file
    std::string_view echec{};            // put before the cause of a window that did not open
    std::string_view ignore{};           // log line of a launch argument not opened
    std::string_view sans_chemin{};      // a reopening record without its file
    ouvreurs::Sorte ouverture = ouvreurs::NOMBRE_SORTES; // its row among the launch openers
    bool marque_dossier = false;             // "&tmp=pj" / "&tmp=ls" for guarded or read-only files
    bool recents = false;                    // its files go to the offline home's recent list
    bool diaporamas = false;                 // its slideshow windows close with it
    // The page's close function, called after the page acknowledges the request; empty: the
    // page is asked only when it holds unsaved work, and confirms the close itself.
    std::string_view fonction_fermeture{};
    std::string_view commande_fermer{}; // what the close script calls without that function
    // A window asked a third time to close is destroyed (its page may be stuck in a dialog).
    bool detruite_a_la_troisieme_demande = false;
    std::shared_ptr<LiensFichiers> (*liens)(const cadre::Application& appli) = nullptr;
    // What the kind's own states drop of a window that went, after its file binding; none:
    // nothing more.
    void (*fenetre_detruite)(const cadre::Application& appli, const std::string& label,
                             const std::string& id) = nullptr;
    // The offline page is told the file's name ("nom=" first in its query): it reads nothing of
    // the file and names it itself.
    bool nom_hors_ligne = false;

    std::string_view identifiant() const { return labels.sorte; }
    std::string_view prefixe() const { return labels.prefixe; }
    bool avec_fichiers() const { return liens != nullptr; }
};

// The kinds' states are registered by the program; their map is reached through its owner.
template <class Etat>
std::shared_ptr<LiensFichiers> liens_de(const cadre::Application& appli)
{
    auto e = appli.etat<Etat>();
    if (!e)
        return nullptr;
    return std::shared_ptr<LiensFichiers>(e, &e->fenetres);
}

// Registers a kind's row (kept for the whole process; its labels go to
// coquille/labels_documents.hpp). Refused: a row without an identifier or a label prefix, a
// kind of files without its page, its bindings or its texts, an identifier or prefix already
// registered, any row once the first document window has opened.
std::expected<void, std::string> enregistrer_sorte(const DescriptionSorte& description);
// From then on the rows are fixed (the first document window opens).
void clore_enregistrement_des_sortes();
// The kind of that identifier; none when no row has it.
const DescriptionSorte* sorte_nommee(std::string_view identifiant);
// The same for a registered kind (the caller names one of them).
const DescriptionSorte& description(std::string_view identifiant);
// The kind whose labels the label is one of; none for the other windows.
const DescriptionSorte* sorte_du_label(std::string_view label);

} // namespace zizuze::documents
