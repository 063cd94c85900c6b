// What the pass makes of a failed tool run, its diagnostic lines and its stop tests.
#pragma once

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque::analyse {

// The runner could not give the tool a fair run (no free slot, no start, time limit, output
// not read): the entry stays as it is so that the next pass tries again. Any other failure is
// the tool's own answer about the file.
bool echec_passager(std::string_view erreur);

// "médiathèque : <texte>" on the standard error stream, one whole line.
void journal_analyse(std::string_view texte);

// The stop request or the new-pass request is raised.
bool arret_ou_refaire(const mediatheque::ContexteMediatheque& contexte);

// Sets the step text (the caller holds the lock).
void etape_poser(mediatheque::EtatMediatheque& etat, std::string texte);

// The shared folders as the path helpers want them.
std::vector<coquille::DossierVirtuel> dossiers_virtuels(const std::vector<mediatheque::DossierMediatheque>& dossiers);

namespace detail {
// Test seam: sees every step text as it is set.
void essai_observer_etapes(std::function<void(const std::string&)> observateur);
} // namespace detail

} // namespace zizuze::mediatheque::analyse
