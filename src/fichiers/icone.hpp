// The document icon of a saved file. The desktop shows icons by file type, not per file, so
// there is nothing to set here: the call succeeds and does nothing.
#pragma once

#include <filesystem>

namespace zizuze::fichiers {

void poser_icone_fichier(const std::filesystem::path& chemin);

} // namespace zizuze::fichiers
