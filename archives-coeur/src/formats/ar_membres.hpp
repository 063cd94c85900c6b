// Our own ar reader: GNU archives (names ending in "/", "//" long-name table, "/N" references)
// and BSD archives ("#1/N" names stored before the data), member after member.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::archives {

struct MembreAr {
    std::string identifiant;       // the raw name, long names resolved (GNU keeps its "/")
    std::optional<std::int64_t> mtime;
    std::uint32_t mode = 0;
    std::uint64_t taille = 0;      // the member's data, a BSD long name excluded
    std::uint64_t debut = 0;       // offset of the data in the archive
};

// The entry name of a member, or none for the symbol and name tables.
std::optional<std::string> nom_membre_ar(std::string_view identifiant);

class LecteurAr {
public:
    // Reads the "!<arch>\n" signature; the stream's length bounds every declared size.
    static std::expected<LecteurAr, ErreurArchive> ouvrir(Flux& source);
    // The next member (the stream left at its data), or none at the end.
    std::expected<std::optional<MembreAr>, ErreurArchive> suivant();

private:
    LecteurAr(Flux& source, std::uint64_t longueur) : source_(&source), longueur_(longueur) {}
    Flux* source_;
    std::uint64_t longueur_;
    std::uint64_t position_ = 8;   // next member header
    std::string noms_longs_;       // GNU "//" table
};

} // namespace zizuze::archives
