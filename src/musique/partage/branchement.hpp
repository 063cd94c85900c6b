// Plugs music sharing into the local server: its serving context, its routes, the share
// tickets and the share changes sent by the owner's phone.
#pragma once

#include <memory>

#include "musique/etat.hpp"
#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

// The seam to the program's own states (the music state is not kept alive by it).
FournisseurMusique fournisseur_programme(std::weak_ptr<Musique> musique);

// Plugs music sharing into the server with the program's provider; called at set-up, before
// the server starts.
void brancher_partage_musique(std::weak_ptr<Musique> musique);

} // namespace zizuze::musique::partage
