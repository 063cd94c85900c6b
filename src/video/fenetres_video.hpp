// Video windows: the site's video editor for a video of this computer ("f=") or an empty
// editing window ("vue=editer"), the opening of videos handed to the program, and the
// window commands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::video {

// Opens (or brings forward) "video-" + id on "/video?" + requete, or on the offline editor's
// video view while the site cannot be reached.
std::expected<void, std::string> video_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                     std::string_view titre, const std::string& requete,
                                                     bool hors_ligne = false);

// Checks the video, binds it (a window already showing the same file is reused) and opens
// its window; answers the window's label.
std::expected<std::string, std::string> video_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const std::filesystem::path& chemin,
                                                                  std::string_view suffixe);

std::uint32_t video_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                    std::string_view dossier);

// The launch opener and the reopening at start for this kind.
void installer_fenetres_video();

void video_ouvrir_vide(cadre::Appel& appel);
void video_fermer(cadre::Appel& appel);

} // namespace zizuze::video
