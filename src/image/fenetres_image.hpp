// Image windows: the site's image editor for a picture of this computer ("f=") or one the
// site names ("d="), the opening of pictures handed to the program, and the window commands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::image {

// Opens (or brings forward) the window "image-" + id on "/image?" + requete, or on the offline
// editor's picture view while the site cannot be reached.
std::expected<void, std::string> image_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                     std::string_view titre, const std::string& requete,
                                                     bool hors_ligne = false);

// Checks the picture, binds it (a window already showing the same file is reused) and opens
// its window; answers the window's label.
std::expected<std::string, std::string> image_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const std::filesystem::path& chemin,
                                                                  std::string_view suffixe);

// The pictures among launch arguments; one line on the error stream per picture not opened.
std::uint32_t image_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                    std::string_view dossier);

// The launch opener and the reopening at start for this kind.
void installer_fenetres_image();

void image_ouvrir_fenetre(cadre::Appel& appel);     // { id, titre }
void image_fermer(cadre::Appel& appel);
void image_reglage_par_defaut(cadre::Appel& appel);

} // namespace zizuze::image
