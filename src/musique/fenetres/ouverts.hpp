// Audio files handed to the program (command line, file manager, second launch): read,
// kept in `ouverts` unless the library has them, queued and played in the music window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::musique {

// The number of audio files read (0 when none, or when the window could not be opened).
std::uint32_t musique_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                      std::string_view dossier);

} // namespace zizuze::musique
