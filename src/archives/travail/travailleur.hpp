// The archive worker: the program started again with "--zizuze-archives-travail" reads one
// JSON request on its standard input, runs one operation of the archive engine, writes
// progress lines every 150 ms and one final line on its standard output, and ends. Later
// input lines "pause", "reprendre" and "annuler" control the operation; "couper" (the program
// is ending) or the end of the input cuts it, and what an extraction kept is told at the next
// start.
#pragma once

#include <atomic>

#include <nlohmann/json_fwd.hpp>

#include "archives_coeur/base/controle.hpp"

namespace zizuze::archives {

class LecteurLignes;

// The worker's whole life, on the process's main thread; the caller then ends the process.
void travailleur_archives();

// One compact JSON line on the standard output, written whole under the output lock and
// flushed; a failed write (the parent has gone) is dropped.
void ecrire_ligne_json(const nlohmann::json& valeur);

// Control thread: reads control lines until "annuler" or the end of the input.
void ecouter_commandes_travailleur(LecteurLignes& entree, ControleTache& avancement);

// Progress thread: one line at once, then one every 150 ms until the end switch is set.
void diffuser_avancement(const std::atomic<bool>& fin, const ControleTache& avancement,
                         std::atomic<bool>* premier_ecrit = nullptr);

} // namespace zizuze::archives
