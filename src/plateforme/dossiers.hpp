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

// The system's temporary folder: $TMPDIR when set and absolute, else "/tmp".
std::filesystem::path dossier_temporaire_systeme();

// The program's private temporary folder, created when missing: "zizuze" inside
// $XDG_RUNTIME_DIR when that folder is ours and private, else "zizuze-<uid>" inside the
// system's temporary folder. Mode 0700, owner checked, never reached through a symlink.
std::expected<std::filesystem::path, std::string> dossier_temporaire_prive();

// Makes (when missing) a folder with mode 0700 directly inside `parent`; refuses a
// symlink or a folder owned by someone else. Used for the named scratch folders.
std::expected<std::filesystem::path, std::string> dossier_prive(const std::filesystem::path& parent,
                                                                const std::string& nom);

// Lists the temporary folders of this system ("/tmp", "/var/tmp", $TMPDIR, $XDG_RUNTIME_DIR
// and the private folder), each as a canonical path when it exists.
std::vector<std::filesystem::path> dossiers_temporaires();

} // namespace zizuze::plateforme
