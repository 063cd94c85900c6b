// The walk of the shared folders and the catalogue entries brought in line with it.
#pragma once

#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace zizuze::mediatheque::analyse {

inline constexpr std::size_t PARCOURS_PROFONDEUR = 8;
inline constexpr std::uint64_t PARCOURS_ENTREES_MAX = 50000;

struct Parcours {
    std::vector<mediatheque::DossierParcouru> dossiers; // by virtual path
    // Shared folders whose own root could not be read: what the library knew of them stays.
    std::vector<std::string> racines_illisibles;
    bool interrompu = false; // the stop request was seen
};

// Every folder below the shared folders (8 levels) that holds videos or a "tvshow.nfo", with
// its videos and side files. Hidden names and symbolic links are passed over; unreadable
// folders are logged and skipped.
Parcours dossiers_parcourir(std::span<const mediatheque::DossierMediatheque> dossiers, const std::atomic<bool>& arret);

// Replaces the catalogue's entries with those of the walk (unchanged files keep what the
// library knew, moved ones their date added) and stores the walk; nothing when the
// shared-folder list changed meanwhile. True when it stored.
bool entrees_fusionner(mediatheque::ContexteMediatheque& contexte, Parcours parcours,
                       const mediatheque::CleInstallation& cle,
                       const std::vector<mediatheque::DossierMediatheque>& dossiers);

} // namespace zizuze::mediatheque::analyse
