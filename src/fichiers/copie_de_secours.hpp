// The one write of bytes from a page over a user's file: the new content goes to a
// temporary file beside the target, flushed, and replaces the file in one rename; while an
// existing file is being replaced, a copy of it waits in the backup folder, and it goes once
// the rename is done. The file is never truncated in place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zizuze::fichiers {

// The backup folder "zizuze-secours" in the user's cache folder (mode 0700, owner checked),
// created on demand; without a home, in the private temporary folder.
std::expected<std::filesystem::path, std::string> dossier_de_secours();

// First removes the temporary copies that killed saves of the same document left beside it.
// Success, or the French text of the failure ("chemin sans dossier", "copie de secours
// impossible : ...", texte_erreur_ecriture of the system's error). On failure the target
// keeps its former content and no temporary or backup file made by the call is left.
// A replaced file keeps its permission bits (and its owner where allowed); a symbolic link
// stays and the file it names gets the content. The backup copy is created exclusively.
std::expected<void, std::string> copie_de_secours(const std::filesystem::path& cible,
                                                  std::span<const std::uint8_t> octets,
                                                  const std::filesystem::path& secours);

// The text of a failed write: a refused access gets the sentence that tells the user what
// to check (the owner and permissions); any other error is the system's own text.
std::string texte_erreur_ecriture(int erreur);

} // namespace zizuze::fichiers
