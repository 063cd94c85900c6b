// The 7z writer of archive creation: folders first, then the files in solid blocks of at
// most `fichiers_par_bloc`, LZMA2 at the chosen preset, optionally AES-256 (data, and the
// header when names are to be hidden).
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/creation.hpp"
#include "archives_coeur/base/flux.hpp"

#include <vector>

namespace zizuze::archives {

inline constexpr std::size_t fichiers_par_bloc = 2000;
// Cost of the key derivation written into new archives (2^19 rounds, as 7-Zip writes).
inline constexpr unsigned puissance_aes_ecriture = 19;

// Writes the whole archive into `sortie` (positioned at its start; seeks back to fill the
// start header). Counts source bytes in octets_faits and files in entrees_faites, one batch
// at a time; pause and cancel are honoured before each batch and inside every source read.
Resultat ecrire_7z(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& options,
                   ControleTache& controle);

} // namespace zizuze::archives
