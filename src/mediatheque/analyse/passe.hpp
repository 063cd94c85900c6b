// One analysis pass over the media library: walk, probes, identification, posters, markers,
// in that order, each step storing its results as soon as it has them.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <expected>
#include <string>

namespace zizuze::mediatheque::analyse {

// Takes the library lock itself, only for short sections (never call it holding the lock).
// Fails with "aucun dossier" or "clé absente"; every other fault is logged and passed over.
// Ends early, with success, on the context's stop or new-pass request.
std::expected<void, std::string> travail_passe(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc);

} // namespace zizuze::mediatheque::analyse
