// File names that come from elsewhere (a phone's uploads), made safe to create in a folder.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::dossiers_gardes {

// The last segment, without control, bidirectional and reserved characters, trimmed, cut to
// at most 180 characters keeping a short extension, device names prefixed with "_", hidden
// names renamed; never empty.
std::string nom_de_fichier_sur(std::string_view nom);

} // namespace zizuze::dossiers_gardes
