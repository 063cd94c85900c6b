// Where the program keeps its files on Linux, and its private temporary folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::plateforme {

// The per-user data folder that stands for "Library/Application Support":
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
// None when neither gives a usable folder (HOME unset or empty).
std::optional<std::filesystem::path> dossier_support();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config (autostart files live there).
std::optional<std::filesystem::path> dossier_configuration();

// The per-user cache folder that stands for "Library/Caches": $XDG_CACHE_HOME when it is an
// absolute path, else $HOME/.cache. None without a usable home. Not created.
std::optional<std::filesystem::path> dossier_cache_utilisateur();

// The system's temporary folder: $TMPDIR when set and absolute, else "/tmp".
std::filesystem::path dossier_temporaire_systeme();

// The program's private temporary folder, created when missing: "zizuze" inside
// $XDG_RUNTIME_DIR when that folder is ours and private; else "zizuze-temp-<host>" inside the
// user's cache folder ($XDG_CACHE_HOME when absolute, else $HOME/.cache, made 0700 when
// missing), out of other users' reach; only without any home, "zizuze-<uid>" inside the
// system's temporary folder. Mode 0700, owner checked, never reached through a symlink.
std::expected<std::filesystem::path, std::string> dossier_temporaire_prive();

// The same folder when it already exists and passes the same checks; never creates it.
std::optional<std::filesystem::path> chemin_temporaire_prive();

// Makes (when missing) a folder with mode 0700 directly inside `parent`; refuses a
// symlink or a folder owned by someone else. Used for the named scratch folders.
std::expected<std::filesystem::path, std::string> dossier_prive(const std::filesystem::path& parent,
                                                                const std::string& nom);

// Creates a folder and its missing parents, each new one with mode 0700 (folders already
// there keep their mode). The error is the errno value.
std::expected<void, int> creer_dossiers_prives(const std::filesystem::path& dossier);

// The temporary folders of this system, each as a canonical path when it exists: "/tmp" and
// "/var/tmp"; then $TMPDIR, $TEMP, $TMP, $XDG_RUNTIME_DIR, the mail attachment folders of
// the home folder and the private folder (looked up, never created), each left out when it
// has at most three components ("/", "/home/me") or holds the home folder.
std::vector<std::filesystem::path> dossiers_temporaires();

} // namespace zizuze::plateforme
