// How the PC folders are named to the user: the known folders, their names, and the label
// of a path ("~/..." inside the home folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::dossiers_pc {

struct DossierConnu {
    std::string_view cle;
    std::string_view cle_xdg;
    const char* defaut; // below the home folder when user-dirs.dirs names none
};

inline constexpr DossierConnu DOSSIERS_CONNUS[] = {{"documents", "XDG_DOCUMENTS_DIR", "Documents"},
                                                  {"telechargements", "XDG_DOWNLOAD_DIR", "Downloads"},
                                                  {"bureau", "XDG_DESKTOP_DIR", "Desktop"}};

// "Téléchargements", "Documents", and "Bureau" for any other key.
std::string_view nom_par_defaut(std::string_view cle);

// "~" for the home folder, "~/a/b" inside it, else the last component, else "Dossier".
std::string libelle_chemin(const std::filesystem::path& chemin, const std::optional<std::filesystem::path>& maison);

} // namespace zizuze::dossiers_pc
