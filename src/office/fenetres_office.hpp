// Office windows: the site's office editor (or, when the site is away, the embedded offline
// editor) for a document of the account ("d=") or a file of this computer ("f="), the
// opening of documents handed to the program, and the window commands.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::office {

// Checks the document, binds it (a window already showing the same file is reused) and opens
// its window with the folder mark and `extra` in the query; answers the label.
std::expected<std::string, std::string> office_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                   const std::filesystem::path& chemin,
                                                                   std::string_view extra);
std::expected<void, std::string> office_ouvrir_chemin(const cadre::Application& appli,
                                                      const std::filesystem::path& chemin);

// The launch opener, the reopening at start and the offline home's reader for this kind.
void installer_fenetres_office();

void office_ouvrir_fenetre(cadre::Appel& appel); // { id, titre }
void office_fermer(cadre::Appel& appel);
void office_fermer_diaporamas(cadre::Appel& appel);

} // namespace zizuze::office
