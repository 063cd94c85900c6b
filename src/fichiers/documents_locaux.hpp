// Documents held by pages as bytes, put on the user's disk: opened with the system's
// default application, or saved into Downloads under a free name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/ipc.hpp"

namespace zizuze::fichiers {

inline constexpr std::size_t TAILLE_MAX_DOCUMENT = 67108864;

std::string decoder_pourcent(std::string_view texte);

std::string nom_de_fichier_sur(std::string_view nom, std::string_view extension);

// The user's Downloads folder: XDG_DOWNLOAD_DIR (absolute) of the environment, else that
// of the desktop's user-dirs.dirs, else ~/Downloads.
std::expected<std::filesystem::path, std::string> dossier_telechargements();

// Creates "name.ext", else "name (2).ext" ... "name (99).ext", never replacing a file;
// then goes on past 99. Answers the path created (empty) or an error.
std::expected<std::filesystem::path, std::string> reserver_nom_libre(const std::filesystem::path& dossier,
                                                                     std::string_view nom, std::string_view extension);

void ouvrir_document_local(cadre::Appel& appel);
void enregistrer_document_local(cadre::Appel& appel);

} // namespace zizuze::fichiers
