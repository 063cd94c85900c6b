// Compressing writers of created tars: one gzip stream or one Zstandard frame over a writer.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <memory>

namespace zizuze::archives {

class Compresseur : public Ecrivain {
public:
    // Ends the stream (the destination is not flushed).
    virtual ResultatEs<void> finir() = 0;
    ResultatEs<std::uint64_t> positionner(Origine, std::int64_t) override {
        return std::unexpected(ErreurEs::simple(GenreEs::Autre, "flux compressé : pas de positionnement"));
    }
    ResultatEs<void> vider() override { return {}; }
};

// gzip at level 0..9.
ResultatEs<std::unique_ptr<Compresseur>> compresseur_gzip(Ecrivain& destination, int niveau);
// Zstandard at a library level (1..19).
ResultatEs<std::unique_ptr<Compresseur>> compresseur_zstd(Ecrivain& destination, int niveau);

} // namespace zizuze::archives
