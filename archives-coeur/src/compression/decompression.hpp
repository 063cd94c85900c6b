// Decompressing readers of single compressed streams (gzip and bzip2 read member after
// member, xz, zstd). Damaged data fails as Corrompue, a short stream as Tronquee, both
// carried through the I/O error.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <memory>

namespace zizuze::archives {

// Code 1 bzip2, 2 xz, 3 zstd, anything else gzip. The reader borrows `source`.
std::expected<std::unique_ptr<Lecteur>, ErreurArchive> ouvrir_decompresseur(int code, Lecteur& source);
inline auto decompresseur(Lecteur& source, CompressionFlux c) {
    return ouvrir_decompresseur(static_cast<int>(c), source);
}

// The gzip header's file name (FNAME), when the stream starts with a readable header.
std::optional<std::string> nom_entete_gzip(Lecteur& source);

} // namespace zizuze::archives
