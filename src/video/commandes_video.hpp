// The video window's file commands: what the file is, byte ranges of it (or of the
// player's montage copy), the subtitle files beside it, and its media-library identifiers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::video {

inline constexpr std::uint64_t SOUS_TITRES_MAX = 2097152;

// The window's file, or with `montage` its ready working copy.
std::expected<std::filesystem::path, std::string> video_fichier_ou_copie(const cadre::Application& appli,
                                                                         std::string_view label, bool montage);

void video_infos_fichier_pc(cadre::Appel& appel);   // { montage }
void video_lire_morceau_pc(cadre::Appel& appel);    // { debut, fin, montage }
void video_sous_titres_voisins(cadre::Appel& appel);
void video_mediatheque(cadre::Appel& appel);

} // namespace zizuze::video
