// Whole-file replacement: a crash or power loss leaves the old file or the new one, whole.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string_view>

namespace zizuze::plateforme {

// Writes `contenu` to a temporary file of its own, ".~<name>.<unique>.zizuze" in the folder
// of `final_` (created exclusively with mode 0600, never through a symbolic link), flushes
// it and renames it over `final_`. Writers running at once each have their own temporary
// file: the last rename wins and the file is always one content, whole. The temporary file
// never survives a failure. Once the rename is done the call succeeds: a folder that cannot
// be flushed afterwards is only reported on the error stream. The error is the errno value,
// so that each caller words it in its own way.
std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_, std::string_view contenu);

// The same, and on failure one line on the error stream (the program's journal) names the
// file and the cause; the previous file stays as it was. For writers with nothing else to
// tell their caller.
bool remplacer_fichier_ou_signaler(const std::filesystem::path& final_, std::string_view contenu);

// The same for a user's document: the temporary file gets `droits` (0644 for 0666 under the
// usual mask), and `avant_renommage` runs once the content is flushed and before the rename
// (a backup copy of the old file, say). A non-zero value it returns is the call's error,
// and the temporary file is removed.
// `proprietaire` (uid, gid), when given, is tried on the temporary file and kept where the
// system allows it (the group alone, else nothing); `droits` is set after it.
std::expected<void, int> remplacer_fichier(const std::filesystem::path& final_, std::string_view contenu,
                                           unsigned droits, const std::function<int()>& avant_renommage,
                                           std::optional<std::pair<unsigned, unsigned>> proprietaire = {});

// Writes every byte of `contenu` to `fd`, going on after interrupted and short writes.
// Returns 0, or the errno value of the failed write (EIO for a write that wrote nothing).
int ecrire_tout(int fd, std::string_view contenu);

} // namespace zizuze::plateforme
