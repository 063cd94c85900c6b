// Zip kind of the engine: listing, extraction, and the conversions of the zip reader's
// failures into the engine's errors.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"
#include "archives_coeur/zip/lecteur.hpp"

#include <filesystem>
#include <vector>

namespace zizuze::archives {

// `chiffre`: the entry is encrypted (clear while the archive itself is being opened).
ErreurArchive erreur_zip(const ErreurZip& e, bool chiffre);
ErreurArchive erreur_zip_es(const ErreurEs& e, bool chiffre);

Resultat lister_zip(ListeArchive& liste, Flux& flux);

// The parts of a set split by disk (name.z01, name.z02, ..., name.zip) that `chemin`
// belongs to, in disk order; empty when `chemin` is not part of such a set. A missing part
// is VolumeManquant with its name.
std::expected<std::vector<std::filesystem::path>, ErreurArchive>
parties_zip_par_disque(const std::filesystem::path& chemin);

} // namespace zizuze::archives
