// LZMA2 decoded on several threads: a stream cut at its dictionary resets, found from the
// chunk headers without decoding, is a series of streams that decode independently.
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace zizuze::archives::sz {

// The one-thread decoder of the same stream over another input: it takes over where the
// stream cannot be cut (a block too large, damage, a cut short input), so that errors and
// the bytes before them stay those of one-thread decoding.
using DecodeurSequentiel = std::function<ResultatSz<std::unique_ptr<Lecteur>>(Lecteur& entree)>;

// Reads the raw LZMA2 stream of `entree` (dictionary `dictionnaire`) and yields its output in
// order, blocks decoded ahead on `fils` threads; nothing when the threads cannot be started.
std::unique_ptr<Lecteur> lecteur_lzma2_blocs(Lecteur& entree, std::uint32_t dictionnaire, unsigned fils,
                                             DecodeurSequentiel sequentiel);

// Below this output size a stream is not worth the threads.
inline constexpr std::uint64_t seuil_lzma2_blocs = 16ULL << 20;

} // namespace zizuze::archives::sz
