// The music routes of the local server under "/zizuze/v1/musique/": info, catalogue,
// folders, covers and the stream of one track (as stored or converted).
#pragma once

#include <memory>

#include "ecrans/contexte.hpp"
#include "musique/partage/envoi.hpp"

namespace zizuze::musique::partage {

// A null access is the owner's whole library.
ecrans::IssueRoute routes_musique(ecrans::AppelRoute& appel, const std::shared_ptr<AccesMusique>& acces);

// The converted stream of a resolved track (GET or HEAD); owns the track's descriptor.
ecrans::IssueRoute flux_converti(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces,
                                 MorceauResolu morceau);

} // namespace zizuze::musique::partage
