// The file dialogs pages reach through their commands, each attached to the calling window
// and waited for on the blocking pool, and the clipboard's images.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "cadre/application.hpp"
#include "fichiers/emballage.hpp"

namespace zizuze::fichiers {

// Chosen entries (paths or addresses), or none when the user cancelled. The error is the
// dialog service's.
using Choix = std::expected<std::optional<std::vector<std::string>>, std::string>;
using ChoixUnique = std::expected<std::optional<std::string>, std::string>;

// Open panels, several files, starting in the last folder when there is one.
// Asked when the extension added after a save dialog names another existing file: true
// when the user agrees to replace it (`defaut`: the name shown when the path has none).
bool remplacement_accepte(const cadre::Application& appli, const std::string& fenetre,
                          const std::filesystem::path& chemin, std::string_view defaut);
// That question in a language of the program ("fr", "en", "es", "de", "it"; English for any
// other).
cadre::DemandeDialogue question_remplacement(const std::string& fenetre, const std::filesystem::path& chemin,
                                             std::string_view defaut, std::string_view langue);

cadre::DemandeDialogue demande_choisir_fichiers(const std::string& fenetre);   // "PDF, images", "PDF"
cadre::DemandeDialogue demande_choisir_documents(const std::string& fenetre); // "Documents", "PDF", "Word, Excel, PowerPoint"
Choix dialogue_choisir_fichiers(const cadre::Application& appli, const std::string& fenetre);
Choix dialogue_choisir_documents(const cadre::Application& appli, const std::string& fenetre);

// Save panels: "PDF" (pdf), or one filter named after the extension in capitals.
ChoixUnique dialogue_enregistrer_pdf(const cadre::Application& appli, const std::string& fenetre,
                                     const std::string& nom_propose, const std::optional<std::string>& dossier);
ChoixUnique dialogue_enregistrer_extension(const cadre::Application& appli, const std::string& fenetre,
                                           const std::string& extension, const std::string& nom_propose,
                                           const std::optional<std::string>& dossier);

// No clipboard reading here: always the empty list.
std::vector<FichierEmballe> lire_images_presse_papiers();

// The file-name component of a path as text (invalid UTF-8 replaced), or none.
std::optional<std::string> pdf_chemin_option(const std::filesystem::path& chemin);
// The name, or "document.pdf" without one.
std::string pdf_nom_par_defaut(const std::optional<std::string>& nom);

} // namespace zizuze::fichiers
