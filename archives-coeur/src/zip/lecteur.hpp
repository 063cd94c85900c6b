// Our zip reader: end records (ZIP64 included), the central directory, and one entry's
// content through decryption (traditional, WinZip AES), decompression (stored, deflate,
// deflate64, bzip2, LZMA, xz, zstd) and the CRC-32 or authentication check.
// Declared sizes and counts only bound reads; allocations follow the bytes really there.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

// A failure of the zip reader, by kind (the engine turns it into an ErreurArchive: erreur_zip).
struct ErreurZip {
    enum class Genre : std::uint8_t { Es, Invalide, NonSupportee, Introuvable, MotDePasse, Methode, Autre };
    Genre genre = Genre::Autre;
    std::string message;
    ErreurEs es;               // Genre::Es
    std::uint16_t methode = 0; // Genre::Methode

    static ErreurZip invalide(std::string m) { return {Genre::Invalide, std::move(m), {}, 0}; }
    static ErreurZip depuis_es(ErreurEs e) { return {Genre::Es, {}, std::move(e), 0}; }
};
template <typename T> using ResultatZip = std::expected<T, ErreurZip>;

// One record of the central directory, as kept.
struct EnregistrementZip {
    std::string nom;               // stored name bytes
    std::uint64_t taille = 0;
    std::uint64_t taille_compressee = 0;
    std::uint64_t decalage = 0;    // absolute offset of the local header in the joined stream
    std::uint32_t crc = 0;
    std::uint16_t drapeaux = 0;
    std::uint16_t methode = 0;     // the real method (AES entries: the one inside)
    std::uint16_t heure = 0, date = 0;
    std::optional<std::uint32_t> mode_unix;
    bool attribut_dossier = false; // the MS-DOS attributes mark a folder
    std::optional<std::string> nom_unicode; // UTF-8 name of the Unicode path field, when it matches
    std::uint8_t force_aes = 0;    // 1..3 for AES entries, else 0
    std::uint16_t version_aes = 0; // 1 (AE-1, CRC kept) or 2 (AE-2, no CRC)

    bool chiffre() const { return drapeaux & 1; }
    bool utf8() const { return drapeaux & 0x0800; }
};

class ArchiveZip {
public:
    // Reads the end records and the central directory of the stream. `debuts` gives the
    // offset of each disk in the stream for sets split by disk (empty: one disk at 0).
    static ResultatZip<ArchiveZip> ouvrir(Flux& flux, std::vector<std::uint64_t> debuts = {});

    const std::vector<EnregistrementZip>& entrees() const { return entrees_; }
    std::uint64_t enregistrements() const { return enregistrements_; }  // records read, repeats included
    const std::string& commentaire() const { return commentaire_; }
    std::uint32_t disques() const { return disques_; }  // number of disks the end record names

    // Drops the stored names: what reading the entries back needs is kept (ouvrir_entree).
    void oublier_noms();

    // The content reader of entry i, positioned on its data; reads `flux`, which must stay
    // alive and unused by others while the reader is read.
    ResultatZip<std::unique_ptr<Lecteur>> ouvrir_entree(Flux& flux, std::size_t i,
                                                        const std::optional<std::string>& mdp) const;

private:
    std::vector<EnregistrementZip> entrees_;
    std::uint64_t enregistrements_ = 0;
    std::string commentaire_;
    std::uint32_t disques_ = 1;
};

// Decompressors of the zip methods, reading raw compressed bytes from `source`; `taille` is
// the declared uncompressed size (LZMA streams without an end mark stop there).
ResultatZip<std::unique_ptr<Lecteur>> decompresseur_zip(std::uint16_t methode, Lecteur& source,
                                                        std::uint64_t taille);

inline constexpr std::uint32_t sig_local = 0x04034B50;
inline constexpr std::uint32_t sig_central = 0x02014B50;
inline constexpr std::uint32_t sig_fin = 0x06054B50;
inline constexpr std::uint32_t sig_fin64 = 0x06064B50;
inline constexpr std::uint32_t sig_localisateur64 = 0x07064B50;
inline constexpr std::uint32_t sig_descripteur = 0x08074B50;

inline std::uint16_t lire16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t lire32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t lire64(const std::uint8_t* p) { return lire32(p) | (std::uint64_t(lire32(p + 4)) << 32); }

} // namespace zizuze::archives
