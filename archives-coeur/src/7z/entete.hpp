// Reading the 7z headers: signature header, next header, encoded (packed or encrypted)
// headers, streams info and files info. Every count is bounded by the bytes that hold it.
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/decodeur.hpp"
#include "archives_coeur/7z/modele.hpp"

namespace zizuze::archives::sz {

ResultatSz<Archive> lire_archive(Flux& flux, CacheCles& cles);

// Parses a plain header (starting with its kHeader byte) into `archive`; exposed for tests.
ResultatSz<void> analyser_entete(std::span<const std::uint8_t> octets, Archive& archive);

} // namespace zizuze::archives::sz
