// The opened archive and its entries, as every reading operation of the engine sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::archives {

class EtatFormat;  // format.hpp

// The kind of an opened archive; the numbers are shared by the opener, the driver and the report.
enum class FormatArchive : std::uint8_t {
    Zip = 0, SeptZ = 1, Rar = 2, Tar = 3, TarGz = 4, TarBz2 = 5, TarXz = 6, TarZst = 7,
    Gz = 8, Bz2 = 9, Xz = 10, Zst = 11, Iso = 12, Cab = 13, Lzh = 14, Ar = 15, Cpio = 16,
};
inline constexpr int nombre_formats = 17;

// "zip", "7z", "rar", "tar", "tar.gz", ... "cpio".
std::string_view libelle_format(FormatArchive format);

// Compression of a stream: 0 gzip, 1 bzip2, 2 xz, 3 zstd.
enum class CompressionFlux : std::uint8_t { Gzip = 0, Bzip2 = 1, Xz = 2, Zstd = 3 };

// The trap found in an entry's name (risk pass).
enum class Piege : std::uint8_t { Remontee = 0, Absolu = 1, NomReserve = 2, Lien = 3, NomInvalide = 4 };
std::string_view texte_piege(Piege piege);  // "remontee", "absolu", "nom-reserve", "lien", "nom-invalide"

enum class Executable : std::uint8_t { Oui = 0, Trompeur = 1 };
std::string_view texte_executable(Executable e);  // "oui", "trompeur"

struct EntreeArchive {
    std::optional<std::int64_t> date;   // seconds since 1970 (UTC)
    std::string chemin;                 // as stored, "/" separated after the risk pass
    std::uint64_t index = 0;            // position in the listing
    std::uint64_t taille = 0;           // declared unpacked size (0 for folders and unknown)
    std::uint64_t taille_compressee = 0;
    bool dossier = false;
    bool chiffree = false;
    bool lien = false;                  // link or other special entry, never written as a file
    std::optional<Executable> executable;
    std::optional<Piege> piege;
};

struct ListeArchive {
    std::filesystem::path chemin;                 // as given (RAR: the first volume found)
    std::vector<EntreeArchive> entrees;
    std::vector<std::filesystem::path> volumes;   // pieces in reading order
    std::optional<std::string> commentaire;
    std::optional<std::string> mdp;               // password given at opening
    std::optional<std::string> volume_suivant;    // name of the piece after the last one found
    std::uint64_t taille = 0;                     // total size of all pieces
    bool noms_chiffres = false;
    bool solide = false;
    bool doublons = false;
    bool recuperation = false;
    // Tar family opened for one whole extraction: `entrees` stays empty and the entries are
    // read, checked and handed over while extracting (no listing pass over the data).
    bool liste_differee = false;
    // What such a stream declares of its unpacked size, when it says anything.
    std::optional<std::uint64_t> taille_declaree;
    FormatArchive format = FormatArchive::Tar;
    // What the format's listing read and its extraction reads again (the zip's central
    // directory), kept by the format itself; shared by the copies of the listing.
    std::shared_ptr<const EtatFormat> etat_format;
};

// A selection of entry indices: absent means every entry, an empty set none.
using Selection = std::optional<std::set<std::uint64_t>>;

inline bool est_selectionne(const Selection& s, std::uint64_t index) {
    return !s || s->contains(index);
}

} // namespace zizuze::archives
