// Image windows: the site's image editor for a picture of this computer ("f=") or one the
// site names ("d="), the opening of pictures handed to the program, and the window commands.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::image {

// Checks the picture, binds it (a window already showing the same file is reused) and opens
// its window; answers the window's label.
std::expected<std::string, std::string> image_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const std::filesystem::path& chemin,
                                                                  std::string_view suffixe);

// The launch opener and the reopening at start for this kind.
void installer_fenetres_image();

void image_ouvrir_fenetre(cadre::Appel& appel);     // { id, titre }
void image_fermer(cadre::Appel& appel);
void image_reglage_par_defaut(cadre::Appel& appel);

} // namespace zizuze::image
