// Our own cpio header reader: the new ASCII forms (newc "070701", crc "070702"), the old
// portable form (odc "070707") and the old binary form in either byte order.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::archives {

struct EnteteCpio {
    std::string nom;
    std::uint64_t taille = 0;
    std::uint64_t mtime = 0;
    std::uint32_t mode = 0;
    std::uint32_t alignement = 1;      // 4 new forms, 2 binary, 1 odc
    std::uint32_t longueur_entete = 0; // 110 new forms, 76 odc, 26 binary
    // New forms: the file's identity. Hard links share it, and only the last of them
    // carries the data; the others come first with none.
    std::uint64_t appareil = 0, inode = 0;
    std::uint32_t liens = 1;
};

// A header, or none at the end mark "TRAILER!!!". The source is left at the entry's data.
std::expected<std::optional<EnteteCpio>, ErreurArchive> lire_entete_cpio(Flux& source);
// Past the data and its padding.
Resultat sauter_donnees_cpio(Flux& source, std::uint64_t taille, std::uint32_t alignement);

std::expected<std::uint64_t, ErreurArchive> lire_champ_hexa_cpio(std::string_view champ);
std::expected<std::uint64_t, ErreurArchive> lire_champ_octal_cpio(std::string_view champ);

// Whether the first bytes are the magic of a binary cpio header (either byte order).
bool est_cpio_binaire(std::span<const std::uint8_t> tete);

} // namespace zizuze::archives
