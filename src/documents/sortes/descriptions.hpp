// Each document window kind with a file of this computer, described once: its label
// prefix, the page it opens on the site and offline, the texts it answers, what goes in
// its page's query, and the state binding its windows to their files. The shared openers,
// finders and closers (documents/sortes/fenetres.hpp) read only this; a kind's own folder
// keeps its description, the reading of its files and its page's commands, and the
// application hands each description over at start.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "documents/sortes.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::documents {

// Window id (the label without its prefix) -> the file the window shows.
using LiensFichiers = plateforme::Verrou<std::map<std::string, std::filesystem::path>>;

struct DescriptionSorte {
    SorteDocument sorte;
    std::string_view prefixe;          // "image-": the label is the prefix and the window's id
    std::string_view page_site;        // "/image?", followed by the query
    std::string_view page_hors_ligne;  // the offline editor's query start; empty: the site only
    std::string_view titre_par_defaut; // the title of a file whose path has no name
    std::string_view refus;            // a command called from a window of another kind
    std::string_view sans_fichier;     // a window bound to no file
    std::string_view echec;            // put before the cause of a window that did not open
    std::string_view ignore;           // log line of a launch argument not opened
    std::string_view sans_chemin;      // a reopening record without its file
    ouvreurs::Sorte ouverture;        // its row among the launch openers
    bool marque_dossier;               // "&tmp=pj" / "&tmp=ls" for guarded or read-only files
    bool recents;                      // its files go to the offline home's recent list
    bool diaporamas;                   // its slideshow windows close with it
    // The page's close function, called after the page acknowledges the request; empty: the
    // page is asked only when it holds unsaved work, and confirms the close itself.
    std::string_view fonction_fermeture;
    std::string_view commande_fermer; // what the close script calls without that function
    std::shared_ptr<LiensFichiers> (*liens)(const cadre::Application& appli);
    // What the kind's own states drop of a window that went, after its file binding; none:
    // nothing more.
    void (*fenetre_detruite)(const cadre::Application& appli, const std::string& label,
                             const std::string& id) = nullptr;
    // The offline page is told the file's name ("nom=" first in its query): it reads nothing of
    // the file and names it itself.
    bool nom_hors_ligne = false;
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

// A kind hands over its description (kept for the whole run) before its windows open; a
// later one of the same kind takes its place. The program describes pdf, office, texte,
// image and video at start.
void decrire_sorte(const DescriptionSorte& description);
// One of the described kinds; none for the other kinds.
const DescriptionSorte* description_de(SorteDocument sorte);
// The same for a described kind (the caller names one of them).
const DescriptionSorte& description(SorteDocument sorte);
// The described kind whose prefix starts the label; none when no prefix does.
const DescriptionSorte* description_du_label(std::string_view label);

} // namespace zizuze::documents
