// File names a phone sends, made safe to create on this computer.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::mon_pc {

// The last segment, without control, bidirectional and reserved characters, trimmed, cut to
// at most 180 characters keeping a short extension, device names prefixed with "_", hidden
// names renamed; never empty.
std::string nom_de_fichier_sur(std::string_view nom);

} // namespace zizuze::mon_pc
