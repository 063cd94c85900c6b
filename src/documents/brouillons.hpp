// Drafts of the unsaved work on a PC file, kept by the application for the window's page:
// one file per document (named after its canonical path) in a private folder of the data
// folder, written through the safe write, read back with its time, erased once the work is
// saved or dropped. A draft belongs to the file, not to the window, and outlives the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/ipc.hpp"
#include "documents/sortes.hpp"

namespace zizuze::documents {

inline constexpr std::chrono::seconds AGE_MAX_BROUILLON{2592000}; // 30 days

// "<dossier>/<32 hex digits of the SHA-256 of the canonical path><extension>" in the
// framework's data folder, or the error text when that folder cannot be found.
std::expected<std::filesystem::path, std::string> chemin_brouillon(std::string_view dossier,
                                                                   const std::filesystem::path& fichier,
                                                                   std::string_view extension);

// Empty when there is no draft, or when it is too old or larger than `taille_max` (then it is
// deleted); else its modification time in milliseconds (u64 little-endian, 0 before the
// epoch) and its content.
std::expected<std::vector<std::uint8_t>, std::string> lire_brouillon(const std::filesystem::path& chemin,
                                                                     std::uint64_t taille_max);

// Creates the private folder and writes the draft whole (flushed, then renamed over the old
// one); a failure leaves the previous draft and is the French text of the cause.
std::expected<void, std::string> ecrire_brouillon(const std::filesystem::path& chemin,
                                                  std::span<const std::uint8_t> octets);

// Deletes the draft; a failure other than "no draft" is written on standard error after `qui`.
void supprimer_brouillon(const std::filesystem::path& chemin, std::string_view qui);

// How a window kind keeps the drafts of its file: their folder and ending, their size limit,
// what a page may send (the file's path and the bytes: an error text refuses them), and the
// journal's word for it.
struct SorteBrouillon {
    SorteDocument sorte;
    std::string_view dossier;
    std::string_view extension;
    std::uint64_t taille_max;
    std::expected<void, std::string> (*verifier)(const std::filesystem::path& fichier,
                                                 std::span<const std::uint8_t> octets);
    std::string_view qui;
};

// The draft of the file bound to a window of the kind.
std::expected<std::filesystem::path, std::string> brouillon_du_fichier(const SorteBrouillon& s,
                                                                       const std::filesystem::path& fichier);

// The three commands of the calling window's draft: read (the answer above), write (the
// request body), erase (nothing when there is no data folder; a failed deletion is only
// journaled).
void commande_brouillon_lire(cadre::Appel& appel, const SorteBrouillon& s);
void commande_brouillon_ecrire(cadre::Appel& appel, const SorteBrouillon& s);
void commande_brouillon_effacer(cadre::Appel& appel, const SorteBrouillon& s);

} // namespace zizuze::documents
