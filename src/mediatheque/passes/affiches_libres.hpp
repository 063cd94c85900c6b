// Free posters: the film poster Wikidata names (P3383), fetched from Wikimedia Commons with
// its licence and author, for titles that only show a poster made from the video.
#pragma once

#include "mediatheque/passes/passe_commune.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

inline constexpr const char* commons_adresse_api = "https://commons.wikimedia.org/w/api.php";

void enrichi_affiches_libres(PasseReseau& passe, const std::vector<std::string>& ids,
                             const std::filesystem::path& dossier_images);

} // namespace zizuze::mediatheque
