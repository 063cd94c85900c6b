// Paths, clocks, the computer's name, the interface language and random tokens.
// No state; safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zizuze::coquille {

// One shared folder of the media library: its display name and its real folder.
struct DossierVirtuel {
    std::string nom;
    std::filesystem::path chemin;
};

// "Folder/rel/path" (leading "/" ignored) split at its first "/"; the first folder of the
// list with that exact name, and the relative part. None when no folder has that name.
std::optional<std::pair<const DossierVirtuel*, std::string_view>>
composants_chemin(std::span<const DossierVirtuel> dossiers, std::string_view virtuel);

// The base with each non-empty "/"-separated component appended ("." and ".." too).
std::filesystem::path chemin_depuis_composants(const std::filesystem::path& base, std::string_view relatif);

// The relative path below the base whose names, as text (texte_de_nom), read as these
// "/"-separated components. The repaired text of older records (each invalid sequence a lone
// U+FFFD) is understood too: a component that does not exist as written but holds the
// replacement character stands for the folder's entry shown that way (the first in byte
// order when several are). File names keep their bytes this way, whatever their encoding.
std::filesystem::path composants_en_octets(const std::filesystem::path& base, std::string_view relatif);

// Only for virtual paths the application built itself: nothing is checked.
std::optional<std::filesystem::path> chemin_virtuel_resoudre(std::span<const DossierVirtuel> dossiers,
                                                             std::string_view virtuel);

// For virtual paths from pages and phones: plain names only, the file must exist, and its
// canonical path must lie inside the canonical shared folder. Gives the canonical path.
std::optional<std::filesystem::path> chemin_virtuel_verifie(std::span<const DossierVirtuel> dossiers,
                                                            std::string_view virtuel);

// Same file: canonical forms when both resolve, else the paths component by component.
bool meme_fichier(const std::filesystem::path& a, const std::filesystem::path& b);

// The paths component by component, nothing resolved: repeated and trailing "/" and inner
// "." make no difference, ".." stays (through a link it leads elsewhere).
bool memes_composants(const std::filesystem::path& a, const std::filesystem::path& b);

// The path's text (texte_de_nom: shown like invalid UTF-8 replaced, the bytes given back by
// nom_de_texte), without a Windows verbatim prefix
// ("\\?\UNC\" becomes "\\", "\\?\" goes).
std::string chemin_lisible(const std::filesystem::path& chemin);

// Last component as text (texte_de_nom); without one, the whole path without
// its trailing "/" and "\".
std::string nom_du_chemin(const std::filesystem::path& chemin);

// Last component as text, or the default.
std::string nom_de_fichier_ou(const std::filesystem::path& chemin, std::string_view defaut);

// "docx", "xlsx", "pptx", "csv" or "txt" (extension compared without ASCII case).
std::optional<std::string> extension_bureautique(const std::filesystem::path& chemin);

// One of the user's folders as the desktop names it in user-dirs.dirs of the configuration
// folder (cle such as "XDG_DOWNLOAD_DIR"): "$HOME/..." or an absolute path; none when the
// file, the key or the home folder is missing, or when the folder is the home folder.
std::optional<std::filesystem::path> dossier_utilisateur_xdg(std::string_view cle);

// The given folder, else the user's documents folder (XDG_DOCUMENTS_DIR, else
// ~/Documents); an error when the home folder is unknown.
std::expected<std::filesystem::path, std::string>
chemin_ou_dossier_documents(const std::optional<std::filesystem::path>& chemin);

// Wall clock since the Unix epoch; 0 before it.
std::uint64_t maintenant_ms();
std::uint64_t maintenant_s();

// A file time as stored by the system.
struct DateFichier {
    std::int64_t secondes = 0;
    std::int64_t nanosecondes = 0;
};

// Milliseconds since the epoch; 0 before it or when the nanoseconds are not valid.
std::uint64_t date_en_ms(DateFichier date);

// Size and modification time (ms) of a path, following symbolic links; none when unreadable.
std::optional<std::pair<std::uint64_t, std::uint64_t>> date_modification_ms(const std::filesystem::path& chemin);

// Time since the epoch; none for none or a time before the epoch.
std::optional<std::chrono::nanoseconds> mediatheque_duree_option(const std::optional<DateFichier>& date);

// The computer's name (the host name), cleaned; "PC" when there is none.
std::string nom_du_pc();

// "fr", "en", "es", "de" or "it" from a language code such as "fr-CA"; default "en".
std::string langue_interface(std::string_view code);

// The user's language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as gettext reads them.
std::string langue_systeme();

// 32 lower-case hexadecimal characters from the system's secure random source.
std::string jeton_hasard();

// Fills the buffer from the system's secure random source (interrupted reads retried).
// 0, or the errno value of the failure: callers report it, never use a weaker source.
int octets_hasard(std::span<std::uint8_t> octets);

namespace detail {
// Cleaning of a computer name: trimmed, control characters dropped, 60 characters kept.
std::string nettoyer_nom_pc(std::string_view brut);
} // namespace detail

} // namespace zizuze::coquille
