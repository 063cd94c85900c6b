// The hidden temporary file that an extracted file, a new archive or a repaired archive is
// written to before it takes its final name.
#pragma once

#include "archives_coeur/base/flux.hpp"

#include <filesystem>
#include <functional>

namespace zizuze::archives {

// ".<name>.zizuze-part" in the final path's folder, the name cut to its first 120 characters
// and to 242 bytes (a whole character kept or dropped) so that the result fits in one
// component; numero >= 2 gives ".<name>.<numero>.zizuze-part", cut shorter to make room.
std::filesystem::path nom_temporaire_sortie(const std::filesystem::path& final_, unsigned numero = 0);

struct TemporaireOuvert {
    int fd = -1;
    std::filesystem::path chemin;
};

// What a caller learns of each name tried, and may refuse.
struct SuiviNomsTemporaires {
    // Asked before a name is tried: true skips it (a name the caller holds for itself).
    std::function<bool(const std::filesystem::path&)> reserve;
    // Told just before the name is tried, then again if it could not be created.
    std::function<void(const std::filesystem::path&)> avant;
    std::function<void(const std::filesystem::path&)> manque;
};

// Creates the temporary file of `final_` (mode 0666 before the mask) under the first of its
// names that nothing holds and that `suivi.reserve` does not claim: opened with O_EXCL and
// O_NOFOLLOW, it never reuses, truncates or follows whatever already has the name, and
// removes nothing. `acces` is O_WRONLY or O_RDWR. `dossier`, when given, is an open descriptor
// of the final path's folder: the name is then created relative to it, without walking the
// whole path again.
ResultatEs<TemporaireOuvert> creer_temporaire_sortie(const std::filesystem::path& final_, int acces,
                                                     const SuiviNomsTemporaires& suivi = {}, int dossier = -1);

} // namespace zizuze::archives
