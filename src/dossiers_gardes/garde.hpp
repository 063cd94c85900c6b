// The folder guard: what may be reached of a folder the user opened (to a phone, or to the
// main page's PC folders). A deny list of system and private folders, containment compared
// byte for byte on canonical paths, the resolution of a relative path that refuses links,
// hidden names and escapes, and opening beneath the shared folder's own descriptor so that a
// link swapped in after the checks leads nowhere.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dossiers_gardes/descripteur.hpp"
#include "dossiers_gardes/erreurs.hpp"

namespace zizuze::dossiers_gardes {

namespace fs = std::filesystem;

// The system folders, the user's XDG configuration, data, state and cache folders, ~/.ssh,
// ~/.gnupg and the program's data folders, each canonical when it resolves.
std::vector<fs::path> liste_interdits();

// All links followed; the path unchanged when it cannot be resolved.
fs::path chemin_canonique(const fs::path& p);

// The normal components, bytes as they are (no ".", "..", root).
std::vector<std::string> composants_comparables(const fs::path& p);

// a equals b or lies below it; nothing lies in the root.
bool chemin_dans(const fs::path& a, const fs::path& b);
bool dans_un_interdit(const fs::path& canonique, const std::vector<fs::path>& interdits);

// A folder before it is shared: its canonical path, or introuvable / interdit / dossier.
Resultat<fs::path> verifier_dossier_partage(const fs::path& chemin, const std::vector<fs::path>& interdits);

// The root joined with a relative path checked component by component: the names of
// plateforme::noms_sous_racine ("\", ":" and control bytes are part of a name), none of them
// a link or a hidden entry, the whole lying in the root and in no deny entry.
Resultat<fs::path> resoudre_chemin_relatif(const fs::path& racine, const fs::path& rel,
                                                const std::vector<fs::path>& interdits);

// Opens rel beneath the root's descriptor (plateforme::ouvrir_sous_racine, its names ruled
// the same way): no link anywhere, never escaping, never blocking
// (O_NONBLOCK is added: a FIFO opens at once). The opened file is checked again by the path
// the kernel gives for it.
Resultat<Fd> ouvrir_sous_partage(const fs::path& racine, const fs::path& rel, int drapeaux,
                                      const std::vector<fs::path>& interdits);

// A regular file beneath the root, open read-only with its metadata: its kind is read through
// a path-only descriptor first, so that no FIFO or device is ever opened for reading, and the
// file opened next must be the same (a link swapped in is "interdit", anything else "dossier").
Resultat<std::pair<Fd, struct stat>> ouvrir_fichier_regulier(const fs::path& racine, const fs::path& rel,
                                                                  const std::vector<fs::path>& interdits);

// The open file's real path must lie in the root and in no deny entry.
Resultat<void> verifier_fichier_ouvert(int fd, const fs::path& racine, const std::vector<fs::path>& interdits);

// True under a removable-media mount point or a network share name.
bool est_sur_volume(const fs::path& chemin);

// Names never shown: dot files, Office lock files, system clutter and shortcuts.
bool entree_masquee(std::string_view nom);

} // namespace zizuze::dossiers_gardes
