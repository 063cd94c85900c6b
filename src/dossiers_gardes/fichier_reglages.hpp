// The settings files of the services that open the user's folders (the phone's access, the
// main page's PC folders): reading one, setting an unreadable one aside so that the defaults
// never overwrite what the user had, and where the user's own folders (the seeds of both
// services' lists) are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zizuze::dossiers_gardes {

enum class Lecture { absent, illisible, lu };

// The whole file, or why there is none (a link or anything but a regular file is unreadable).
std::pair<Lecture, std::string> lire_fichier_reglages(const std::filesystem::path& p);

// One of the user's folders: user-dirs.dirs's key (such as "XDG_DOWNLOAD_DIR"), else the home
// folder joined with `defaut`; none without a home folder.
std::optional<std::filesystem::path> dossier_utilisateur(std::string_view cle_xdg, const char* defaut);

} // namespace zizuze::dossiers_gardes
