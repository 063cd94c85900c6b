// Installation of the tools package: one ZIP downloaded over the application's own HTTPS
// client, pinned by size and SHA-256, unpacked into <data>/outils/ffmpeg-lgpl-8.1.
#pragma once

#include "internet/internet.hpp"
#include "outils_media/chemins.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zizuze::outils_media {

// Where the package comes from and what it must be. The build gives the real one; tests
// give their own.
struct PaquetOutils {
    std::string adresse; // https URL
    std::uint64_t taille = 0;
    std::string sha256;  // 64 hexadecimal digits
};

inline constexpr const char* FICHIER_PAQUET = "zizuze-ffmpeg-lgpl.zip";

// The package this build was made for (ZIZUZE_OUTILS_ADRESSE, _TAILLE, _SHA256).
const PaquetOutils& paquet_outils_integre();

// Installs the tools unless a working copy is there already, then answers the lookup for
// the data folder. One installation at a time in the process; the progress callback gets
// the bytes received and the expected size after every chunk written.
std::expected<CheminsOutils, std::string>
outils_installer(const std::filesystem::path& donnees, const internet::ProgressionTelechargement& progression,
                 const PaquetOutils& paquet = paquet_outils_integre());

} // namespace zizuze::outils_media
