// Native dialogs as a service: the backend shows them; answers come back asynchronously.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::cadre {

struct FiltreFichiers {
    std::string nom;
    std::vector<std::string> extensions; // without the dot
};

struct DemandeDialogue {
    enum class Sorte { message, confirmation, ouvrir, enregistrer };
    enum class Niveau { info, avertissement, erreur };
    Sorte sorte = Sorte::message;
    Niveau niveau = Niveau::info;
    std::string titre;
    std::string texte;
    std::string bouton_ok;      // empty: the backend's own word
    std::string bouton_annuler;
    std::string fenetre;        // label of the parent window; empty for none
    std::vector<FiltreFichiers> filtres;
    std::string dossier_depart;
    std::string nom_propose;
    bool multiple = false;      // ouvrir: several files
    bool dossiers = false;      // ouvrir: folders instead of files
    // confirmation that grants something: Enter and the initial focus go to cancel, and keys
    // and clicks are ignored for its first second (they were meant for another window). Every
    // confirmation stays above every window of the program, kept-above ones included.
    bool defaut_annuler = false;
    // message, confirmation: closed as if refused once this long without an answer, so that a
    // question nobody is there to answer does not hold up what waits on it.
    std::optional<std::chrono::milliseconds> sans_reponse;
};

struct ReponseDialogue {
    bool accepte = false;              // OK / yes; false when cancelled or closed
    std::vector<std::string> chemins;  // chosen paths (ouvrir, enregistrer)
};

} // namespace zizuze::cadre
