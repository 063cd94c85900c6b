// Archive creation: the sources gathered from the user's files and folders, and the new
// archive written from them (zip, 7z, tar.gz, tar.zst), as one file or as volumes.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::archives {

enum class FormatCreation : std::uint8_t { Zip = 0, SeptZ = 1, TarGz = 2, TarZst = 3 };
// "zip", "7z", "tgz" or "tar.gz", "tzst" or "tar.zst" (exact case); anything else: none.
std::optional<FormatCreation> lire_format_creation(std::string_view texte);

struct OptionsCreation {
    FormatCreation format = FormatCreation::Zip;
    std::uint32_t niveau = 6;                 // 0..9, more is 9
    std::optional<std::string> mdp;           // zip and 7z only
    bool chiffrer_noms = false;               // 7z: encrypt the header too
    std::optional<std::uint64_t> volume;      // volume size (at least 4096 is used)
};

struct Horodatage {
    std::int64_t secondes = 0;
    std::uint32_t nanosecondes = 0;
};

struct ElementSource {
    std::filesystem::path chemin;
    std::string nom;                           // "/" between levels
    std::optional<Horodatage> modifie;
    std::uint64_t taille = 0;                  // 0 for folders
    bool dossier = false;
};

// Walks the sources in the order given (folders in pre-order, siblings by name bytes),
// naming colliding top-level names "x (2).ext"; links and special files are left out.
std::expected<std::vector<ElementSource>, ErreurArchive>
rassembler_sources(const std::vector<std::string>& sources, ControleTache& controle);

// Writes the archive; the result lists the output path, or every volume in order.
// Progress: octets_* count source bytes read, entrees_* count files (not folders).
std::expected<std::vector<std::string>, ErreurArchive>
creer_archive(const std::filesystem::path& sortie, const std::vector<ElementSource>& elements,
              const OptionsCreation& options, ControleTache& controle);

// The GNU tar header of an entry (the name field holds the first 100 bytes of `nom`).
std::array<std::uint8_t, 512> entete_tar(std::string_view nom, const ElementSource& element,
                                         std::uint64_t taille, char type = 0);

} // namespace zizuze::archives
