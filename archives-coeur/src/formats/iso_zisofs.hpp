// Files of a disc image stored compressed by zisofs: a 16-byte header, a table of block
// offsets, then each block compressed by zlib on its own (an empty block is all zeros).
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/formats/iso_volume.hpp"

#include <cstdint>
#include <vector>

namespace zizuze::archives {

// The file's real content, read from its stored bytes (`stocke`, `taille_stockee` long).
// Damaged headers, tables or blocks read as Corrompue, a short file as an unexpected end.
class LecteurZisofs final : public Lecteur {
public:
    LecteurZisofs(Lecteur& stocke, std::uint64_t taille_stockee, const ZisofsIso& infos)
        : stocke_(stocke), taille_stockee_(taille_stockee), infos_(infos) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;

private:
    ResultatEs<void> commencer();
    ResultatEs<void> bloc_suivant();
    ResultatEs<void> lire_stocke(std::span<std::uint8_t> tampon);

    Lecteur& stocke_;
    std::uint64_t taille_stockee_;
    ZisofsIso infos_;
    bool commence_ = false;
    std::vector<std::uint32_t> table_;
    std::size_t bloc_ = 0;          // next block to decode
    std::uint64_t position_ = 0;    // stored bytes consumed
    std::uint64_t rendus_ = 0;      // real bytes handed out
    std::vector<std::uint8_t> sortie_;
    std::size_t dans_sortie_ = 0;
    std::vector<std::uint8_t> compresse_;
};

} // namespace zizuze::archives
