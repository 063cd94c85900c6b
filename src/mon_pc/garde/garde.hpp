// The guard lives in dossiers_gardes/garde.hpp; this header only forwards to it, with the two
// names the phone's commands still call unqualified, until they include it from there.
#pragma once

#include "dossiers_gardes/garde.hpp"

namespace zizuze::mon_pc {

using dossiers_gardes::composants_comparables;
using dossiers_gardes::verifier_dossier_partage;

} // namespace zizuze::mon_pc
