// Our own scanner of RAR 4 and RAR 5 block headers, one volume file at a time. It tells what
// the platform's RAR reader does not: encrypted names, solid, recovery record, per-entry
// encryption, links, packed sizes, and whether a volume continues into a next one.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

struct FichierRar {
    std::string nom;                    // UTF-8, as stored ("\" kept for the risk pass)
    std::optional<std::int64_t> date;
    std::uint64_t taille = 0;           // unpacked size
    std::uint64_t taille_compressee = 0;  // packed size of this part
    bool dossier = false;
    bool chiffre = false;
    bool lien = false;                  // symbolic link, hard link, junction or file copy
    bool suite_avant = false;           // continues a file of the previous volume
    bool suite_apres = false;           // continues in the next volume
    std::optional<std::uint32_t> crc;   // CRC32 of the whole file, on its last part
};

struct VolumeRar {
    int version = 0;                    // 4 or 5
    bool volume = false;                // part of a multi-volume set
    bool premier = true;                // first volume of its set (when it can be told)
    bool nouvelle_numerotation = false; // ".partN.rar" names (always for RAR 5)
    bool solide = false;
    bool recuperation = false;
    bool noms_chiffres = false;         // headers encrypted: nothing more can be read
    bool suivant = false;               // the set goes on in a next volume
    std::vector<FichierRar> fichiers;
};

// Scans the headers of one volume (its data is skipped). Damaged headers are Corrompue
// "archive RAR abîmée", a short file Tronquee, another signature FormatInconnu.
std::expected<VolumeRar, ErreurArchive> scanner_volume_rar(Flux& source);
std::expected<VolumeRar, ErreurArchive> scanner_volume_rar(const std::filesystem::path& chemin);

// The name of the volume after `nom` in its set: ".partN.rar" counts up keeping its width;
// otherwise ".rar" goes on as ".r00", ".r01"... ".r99", ".s00". None for other names.
std::optional<std::string> nom_volume_rar_suivant(const std::string& nom, bool nouvelle_numerotation);
// The name of the first volume of the set `nom` belongs to (".part1.rar" or ".rar").
std::optional<std::string> nom_premier_volume_rar(const std::string& nom);

} // namespace zizuze::archives
