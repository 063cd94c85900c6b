// The music window as a kind of document window (documents/sortes/descriptions.hpp): its
// record for an update restart (with its mini player), its reopening, its name in the
// question window.
#pragma once

#include "documents/sortes/descriptions.hpp"

namespace zizuze::musique {

// Its row, registered by the program at start.
const documents::DescriptionSorte& description_musique();

} // namespace zizuze::musique
