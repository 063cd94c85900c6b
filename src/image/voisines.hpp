// Stepping through the pictures of the window's folder, in a digit-aware name order
// (img2 before img10); the window is rebound and retitled, no new window opens.
#pragma once

#include <filesystem>
#include <vector>

#include "cadre/ipc.hpp"

namespace zizuze::image {

// The folder's pictures (extension and regular file after links), as full paths, in
// listing order; nothing when the folder cannot be listed.
std::vector<std::filesystem::path> image_voisine_candidate(const std::filesystem::path& dossier);

void image_voisine(cadre::Appel& appel); // { sens }

} // namespace zizuze::image
