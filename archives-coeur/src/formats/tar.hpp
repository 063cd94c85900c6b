// Tar family (plain and compressed tars) and single compressed streams.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <string_view>

namespace zizuze::archives {

// The stream for a kind: the decompressor (kind − 4) mod 4 for kinds 4 to 11, else itself.
std::expected<std::unique_ptr<Lecteur>, ErreurArchive> ouvrir_flux_tar(FormatArchive format, Lecteur& source);

Resultat lister_tar(ListeArchive& liste, Flux& flux);
// Whether the first 512 decompressed bytes are a tar header; the stream is left rewound.
bool contient_tar(Flux& flux, CompressionFlux compression);
Resultat lister_flux_seul(ListeArchive& liste, Flux& flux, CompressionFlux compression,
                          std::string_view nom_fichier);

} // namespace zizuze::archives
