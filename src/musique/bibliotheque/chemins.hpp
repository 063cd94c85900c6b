// Library paths: the comparison key, the component-wise "inside" test, refresh requests,
// and the walks a refresh makes (whole subtree, or the audio files right in a folder).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

inline constexpr std::size_t BUDGET_RELECTURE = 100000;
inline constexpr int PROFONDEUR_MAX = 24;

// One refresh request.
struct DemandeRelecture {
    std::vector<std::filesystem::path> parcourir; // walked in full
    std::vector<std::filesystem::path> lister;    // direct audio files listed again
    std::vector<std::filesystem::path> relire;    // listed and read again even when unchanged
    bool complete = false;
};

// Display text with "/" turned into "\" and trailing "\" removed.
std::string cle_chemin(const std::filesystem::path& chemin);
bool chemins_egaux(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder is a component-wise prefix of the path (a folder lies inside itself).
bool dans_dossier(const std::filesystem::path& chemin, const std::filesystem::path& dossier);
bool dans_un_dossier(const std::filesystem::path& chemin, std::span<const std::filesystem::path> dossiers);

// Appends unless an equal-key path is there.
void ajouter_chemin_unique(std::vector<std::filesystem::path>& liste, const std::filesystem::path& chemin);

// Depth-first walk (24 levels, hidden and system folders skipped, symbolic links never
// followed); stops once `limite` files are found (so 0 still gives at most one).
std::vector<std::filesystem::path> parcourir_dossier_musique(const std::filesystem::path& dossier,
                                                             std::size_t limite);

// Iterator step: the next regular audio file right in the folder being listed.
std::optional<std::filesystem::path> fichiers_audio_du_dossier(std::filesystem::directory_iterator& it);

// Iterator step over the old tracks: the next one a partial refresh keeps unchanged.
std::optional<MorceauMusique> garder_ancien_morceau(std::span<const MorceauMusique>& reste,
                                                   const DemandeRelecture& demande);

// Whether a folder can be opened as a directory.
bool dossier_ouvrable(const std::filesystem::path& dossier);

} // namespace zizuze::musique
