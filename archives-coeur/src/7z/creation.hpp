// The 7z writer of archive creation (LZMA2, optional AES-256 and header encryption).
#pragma once

#include "archives_coeur/creation.hpp"
#include "archives_coeur/base/flux.hpp"

namespace zizuze::archives {

// Writes the whole 7z archive into `sortie`; counts and pause/cancel as creer_archive says.
Resultat ecrire_archive_7z(Ecrivain& sortie, const std::vector<ElementSource>& elements,
                           const OptionsCreation& options, ControleTache& controle);

} // namespace zizuze::archives
