// Names of the files that phones upload: the safe name made from the request, and the
// free name in the target folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

// The safe file name made from the "nom" query value, or none.
std::optional<std::string> ecrans_nom_depot(std::optional<std::string_view> nom);
// The name to use in the folder: the name itself when free, else "stem (n).ext".
std::string nom_libre(std::string_view nom, const std::filesystem::path& dossier);

} // namespace zizuze::ecrans
