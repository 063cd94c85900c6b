// Drafts of the unsaved work on a PC file, kept by the application for the window's page:
// one file per document (named after its canonical path) in a private folder of the data
// folder, written through the safe write, read back with its time, erased once the work is
// saved or dropped. A draft belongs to the file, not to the window, and outlives the process.
// Beside it, what it was made from (the file's size, time and digest when it was kept): a
// file changed since by another program is never overwritten by the draft without the
// user's answer.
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

// Deletes the draft and its origin; a failure other than "no draft" is written on standard
// error after `qui`.
void supprimer_brouillon(const std::filesystem::path& chemin, std::string_view qui);

// What a draft was made from: the file as it was on disk when the draft was kept.
struct OrigineBrouillon {
    std::uint64_t taille = 0;
    std::int64_t modifie_ns = 0;
    std::string empreinte; // SHA-256, hexadecimal
};
std::expected<OrigineBrouillon, std::string> origine_du_fichier(const std::filesystem::path& fichier,
                                                                std::uint64_t taille_max);
// "<draft>.origine" beside the draft.
std::filesystem::path chemin_origine(const std::filesystem::path& brouillon);
std::expected<void, std::string> ecrire_origine(const std::filesystem::path& brouillon, const OrigineBrouillon& o);

// Whether the file is no longer what the draft was made from: another size or content (a
// time alone is no change). A draft kept without its origin counts the file as changed when
// the file was written after the draft; an unreadable file counts as changed.
bool fichier_change_depuis_brouillon(const std::filesystem::path& brouillon, const std::filesystem::path& fichier,
                                     std::uint64_t taille_max);

// A window whose page was given a draft made from an older state of its file, until the
// user chose what to keep: its saves over the file are refused.
bool brouillon_a_trancher(std::string_view label);
inline constexpr const char* ERREUR_BROUILLON_A_TRANCHER =
    "le fichier a été modifié par un autre programme depuis que les modifications ont été gardées : "
    "choisis d'abord ce que tu gardes";

// "<name> (my changes)<ext>" in the session's language, beside the file, the first that is free.
std::string nom_copie_brouillon(const std::filesystem::path& fichier, std::string_view langue, unsigned n);
// Writes the bytes as a new file beside `fichier` (never over an existing one); its path.
std::expected<std::filesystem::path, std::string> ecrire_copie_a_cote(const std::filesystem::path& fichier,
                                                                      std::span<const std::uint8_t> octets,
                                                                      std::string_view langue);

// How a window kind keeps the drafts of its file: their folder and ending, their size limit,
// what a page may send (the file's path and the bytes: an error text refuses them), and the
// journal's word for it.
struct SorteBrouillon {
    std::string_view sorte; // the kind's identifier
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

// The three commands of the calling window's draft: read (the answer above; with
// { origine: true } one byte after the time, 1 when the file changed since the draft was
// kept), write (the request body), erase (nothing when there is no data folder; a failed
// deletion is only journaled).
// When the file changed since, the user's answer: erase (the file as it is now), or write with
// the header below: "prendre" (the draft is taken: from now on made from the file as it is
// now; the body is checked, not written) or
// "les_deux" (the body becomes a new file beside the file, the draft goes; { copie: its name }).
inline constexpr const char* ENTETE_CHOIX_BROUILLON = "x-zizuze-brouillon";
void commande_brouillon_lire(cadre::Appel& appel, const SorteBrouillon& s);
void commande_brouillon_ecrire(cadre::Appel& appel, const SorteBrouillon& s);
void commande_brouillon_effacer(cadre::Appel& appel, const SorteBrouillon& s);

} // namespace zizuze::documents
