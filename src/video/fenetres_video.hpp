// Video windows: the site's video editor for a video of this computer ("f=") or an empty
// editing window ("vue=editer"), the opening of videos handed to the program, and the
// window commands.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::video {

// Checks the video, binds it (a window already showing the same file is reused) and opens
// its window; answers the window's label.
std::expected<std::string, std::string> video_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const std::filesystem::path& chemin,
                                                                  std::string_view suffixe);

// The launch opener and the reopening at start for this kind.
void installer_fenetres_video();

void video_ouvrir_vide(cadre::Appel& appel);
void video_fermer(cadre::Appel& appel);

} // namespace zizuze::video
