// Installation of a ready update: the archive is checked again, extracted into a fresh
// folder beside the installed tree, swapped with it by rename, and the new program started.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "maj/contexte.hpp"

namespace zizuze::maj {

enum class MomentMaj { Maintenant, Fermeture, Ouverture, Rouvrir };

// The checker thread's record of the install at login.
struct EtatOuverture {
    bool lance_a_l_ouverture = false;
    std::chrono::steady_clock::time_point debut;
    bool traitee = false;
};

std::expected<void, std::string> maj_appliquer(const ContexteMaj& c, MomentMaj moment);
// Replaces the installed tree with the archive's (a gzip tar of the tree). On failure the
// installed tree is as it was and nothing is left beside it.
std::expected<void, std::string> maj_remplacer_arbre(const std::filesystem::path& installe, std::string_view archive,
                                                     std::string_view executable);
// 300 ms later, starts the new program: "--rouvrir-documents" alone, or this run's arguments.
void maj_lancer_redemarrage(const ContexteMaj& c, bool reouvrir);
// The quit path: installs a ready update first (on a thread), waits for a running swap.
void maj_quitter_ou_installer(const ContexteMaj& c);
void maj_installer_ouverture(const ContexteMaj& c, EtatOuverture& e);
// This run's arguments after the program's path.
std::vector<std::string> arguments_du_lancement();

} // namespace zizuze::maj
