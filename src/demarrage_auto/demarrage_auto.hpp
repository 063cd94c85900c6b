// Start at login. Three things hold the state: the user's choice in "demarrage-auto.txt",
// the XDG autostart entry that this program writes itself (it runs the program with
// "--demarrage-auto"), and the framework's start-at-login plug-in, used to remove that entry
// and to tell whether it is there. Each start brings them in line.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::demarrage_auto {

inline constexpr const char* ARGUMENT_DEMARRAGE_AUTO = "--demarrage-auto";
inline constexpr const char* ERREUR_PAS_INSTALLEE =
    "ZIZUZE n'est pas installé (lancé depuis un dossier de construction, temporaire ou amovible) : "
    "démarrage automatique non inscrit";

// "demarrage-auto.txt" in the application data folder.
std::optional<std::filesystem::path> chemin_demarrage_auto();
// The recorded choice: true for "oui", false for "non" (blanks trimmed), none otherwise; a
// file holding anything else is set aside (`abime`, when given, says so).
std::optional<bool> lire_demarrage_auto(bool* abime = nullptr);
std::expected<void, std::string> ecrire_demarrage_auto(bool actif);

// True when an argument after the first is exactly "--demarrage-auto".
bool lance_par_demarrage_auto(const std::vector<std::string>& arguments);

// The running program's path, links resolved, when it runs from a place that counts as
// installed; none from a temporary folder, a removable volume or a build folder.
std::optional<std::string> chemin_appli_installee();
// The same decision for a given (already resolved) path.
std::optional<std::string> chemin_installe(const std::string& programme);

// The autostart entry's path, as the plug-in manages it.
std::optional<std::filesystem::path> chemin_launch_agent(const cadre::Application& appli);

// Writes the entry for the program when its content differs (whole-file replacement).
std::expected<void, std::string> ecrire_launch_agent(const cadre::Application& appli,
                                                     const std::filesystem::path& entree,
                                                     const std::string& programme);

std::expected<void, std::string> demarrage_auto_appliquer(const cadre::Application& appli, bool actif);

// The plug-in's answer to whether start at login is registered.
std::expected<bool, std::string> demarrage_auto_inscrit(const cadre::Application& appli);

// The reconciliation of the set-up hook; failures only reach the error stream.
void demarrage_auto_verifier(const cadre::Application& appli);

} // namespace zizuze::demarrage_auto
