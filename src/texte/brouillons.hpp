// Drafts of the unsaved text of a PC file, kept by its text window's page: read back with
// their time, written through the safe write, erased. A draft belongs to the file (its
// canonical path), not to the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "cadre/ipc.hpp"

namespace zizuze::texte {

inline constexpr std::chrono::seconds AGE_MAX_BROUILLON{2592000}; // 30 days

// What a read answers for the draft at `chemin`: empty when there is none, or when it is
// too old or too large (then it is deleted); else its modification time in milliseconds
// (u64 little-endian, 0 before the epoch) and its content.
std::expected<std::vector<std::uint8_t>, std::string> lire_brouillon(const std::filesystem::path& chemin);

void texte_brouillon_lire(cadre::Appel& appel);    // asynchronous
void texte_brouillon_ecrire(cadre::Appel& appel);  // asynchronous; body: the draft
void texte_brouillon_effacer(cadre::Appel& appel); // synchronous

} // namespace zizuze::texte
