// Archive windows: opening one (its entry first, the window on a thread of its own),
// opening an archive file in a window, and forgetting a window when it goes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archives/etat.hpp"
#include "cadre/application.hpp"

namespace zizuze::archives {

// "/archives" for an empty archive window ("f" without archive), else
// "/archives?<mode>=<key>" and "&action=<action>" when there is one.
std::string page_fenetre_archives(bool avec_archive, char mode, const std::string& cle,
                                  const std::optional<std::string>& action);

// Registers the entry and builds the window on a thread of its own; answers its label at once.
std::string ouvrir_fenetre_archives(const cadre::Application& appli, std::optional<std::filesystem::path> chemin,
                             bool recu, std::vector<std::filesystem::path> sources, char mode,
                             std::optional<std::string> action);

// Brings forward the window showing this archive (no action), else opens a new one;
// "archive introuvable" when the path does not exist. The window's label.
std::expected<std::string, std::string> archives_ouvrir_fichier(const cadre::Application& appli,
                                                         const std::filesystem::path& chemin, bool recu,
                                                         std::optional<std::string> action);

// The entry goes, its running tasks are cancelled (cut when it goes with the program: `sortie`),
// a received copy's folder is removed.
void oublier_fenetre_archives(Archives& archives, const std::string& cle, bool sortie = false);

} // namespace zizuze::archives
