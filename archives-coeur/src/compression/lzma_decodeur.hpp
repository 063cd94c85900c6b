// The engine's own LZMA and LZMA2 decoder: raw streams as 7z stores them, decoded symbol by
// symbol from contiguous input with the coder's state kept in registers.
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace zizuze::archives::sz {

// Readable bytes past the end of any input handed to the decoder, and writable bytes past
// the end of a flat output: a symbol reads at most this many bytes, a match copy may
// write up to this many past its end.
inline constexpr std::size_t marge_lzma = 64;

struct ProprietesLzma {
    unsigned lc = 3, lp = 0, pb = 2;
};

// lc, lp and pb from the properties byte; nothing when out of range or lc + lp > 4.
std::optional<ProprietesLzma> proprietes_lzma(std::uint8_t octet);

// An LZMA stream of known output size (an end marker may follow it) or, without a size,
// ended by its end marker. Fails with "données lzma invalides" on damage.
ResultatSz<std::unique_ptr<Lecteur>> lecteur_lzma1(Lecteur& entree, ProprietesLzma p, std::uint32_t dictionnaire,
                                                   std::optional<std::uint64_t> taille);

// An LZMA2 stream, until its end mark.
ResultatSz<std::unique_ptr<Lecteur>> lecteur_lzma2(Lecteur& entree, std::uint32_t dictionnaire);

// An LZMA2 stream held whole in memory decoded straight into a flat output, which serves
// as the dictionary: nothing is copied out.
class DecodeurLzma2Plat {
public:
    // `entree` has marge_lzma readable bytes after its `taille_entree`, `sortie` marge_lzma
    // writable bytes after its `capacite`.
    DecodeurLzma2Plat(const std::uint8_t* entree, std::size_t taille_entree, std::uint8_t* sortie,
                      std::size_t capacite, std::uint32_t dictionnaire);
    ~DecodeurLzma2Plat();

    // Decodes until `produits()` reaches `jusqua` or the end mark: true at the end mark.
    // An output past the capacity is an error.
    ResultatEs<bool> avancer(std::size_t jusqua);
    std::size_t produits() const;

private:
    struct Etat;
    std::unique_ptr<Etat> e_;
};

} // namespace zizuze::archives::sz
