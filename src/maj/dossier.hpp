// The files of the self-update in the application data folder: the automatic-update switch
// "maj-auto.txt" and the folder "maj" with one update's archive and its companions.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "coquille/texte.hpp"
#include "maj/contexte.hpp"

namespace zizuze::maj {

struct CheminsMaj {
    std::filesystem::path archive;  // Zizuze-x.y.z.app.tar.gz
    std::filesystem::path sig;      // + ".sig"
    std::filesystem::path partiel;  // + ".partiel"
    std::filesystem::path attendue; // + ".attendue"
};

std::optional<std::filesystem::path> chemin_maj_auto(const ContexteMaj& c);
std::optional<std::filesystem::path> dossier_maj(const ContexteMaj& c);
std::optional<CheminsMaj> chemin_maj_partiel(const ContexteMaj& c, std::string_view version);
// Off only when the whole file, trimmed, is exactly "non".
bool maj_auto_active(const ContexteMaj& c);
// Removes every entry whose name does not begin with this version's archive name (all of
// them without a version). Errors are ignored; sub-folders stay.
void maj_nettoyer_dossier(const ContexteMaj& c, std::optional<std::string_view> version);
// Start-up tidying: keeps only "Zizuze-<version newer than the running one>..." files.
void maj_nettoyer_demarrage(const ContexteMaj& c);
// Blanks at both ends go with the shell's one trimming rule.
using coquille::rogner;

} // namespace zizuze::maj
