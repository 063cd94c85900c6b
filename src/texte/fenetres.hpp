// Text windows: reading and checking a text file, binding it to its window, opening the
// window (also for files handed to the program), the folder the window's dialogs start in,
// and the drafts left for a saved file.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::texte {

// The file bound to the calling text window.
std::expected<std::filesystem::path, std::string> texte_fichier_de_fenetre(const cadre::Application& appli,
                                                                           std::string_view label);

// A text file's bytes: a text kind, a regular file of at most 50 MiB, text-looking content.
std::expected<std::vector<std::uint8_t>, std::string> texte_lire_verifie(const std::filesystem::path& chemin);

// Checks the file, binds it and opens its window; the window's label. While the site cannot
// be reached, a ".txt" goes to the office window's offline editor and the other text kinds to
// the offline editor's text view in their text window.
std::expected<std::string, std::string> texte_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const std::filesystem::path& chemin,
                                                                  const std::string& suffixe);
// The same with no suffix; the cause when the file did not open.
std::optional<std::string> texte_ouvrir_chemin(const cadre::Application& appli, const std::filesystem::path& chemin);

// Files handed to the program: the text paths among the arguments.
std::vector<std::string> texte_fichiers_des_arguments(const std::vector<std::string>& arguments,
                                                      std::string_view dossier);

// Where the window's dialogs start: its file's folder (not a guarded one), the new text's
// folder, the last folder chosen, the Documents folder.
std::optional<std::filesystem::path> texte_dossier_de_depart(const cadre::Application& appli, std::string_view label);

// Drafts of a file's unsaved text: their path, and their removal after a save.
std::expected<std::filesystem::path, std::string> texte_brouillon_chemin(const std::filesystem::path& fichier);
void texte_brouillon_supprimer(const std::filesystem::path& fichier);

// The module's openers (launch, offline home, reopening after an update).
void installer_texte();

// Synchronous commands.
void texte_capacites(cadre::Appel& appel);
void texte_fermer(cadre::Appel& appel);

} // namespace zizuze::texte
