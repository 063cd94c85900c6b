// The 7z container as read from its headers: pack streams, folders and their coder graphs,
// files; and the reader's own failures, which fmt_7z turns into ErreurArchive values.
#pragma once

#include "archives_coeur/base/erreur.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::archives::sz {

// What went wrong inside the 7z reader (see erreur_7z for the engine's codes).
struct ErreurSz {
    enum class Genre : std::uint8_t {
        Signature,         // not a 7z signature
        Somme,             // checksum mismatch of data or of a header
        Es,                // I/O failure of the byte source
        Methode,           // unsupported coder (message = its name)
        Memoire,           // a coder would need more memory than allowed
        MotDePasseRequis,  // encrypted and no password
        MotDePasseDouteux, // data broken behind an encryption layer: probably a bad password
        Autre,             // anything else (message)
    };
    Genre genre = Genre::Autre;
    std::string message;
    ErreurEs es;

    static ErreurSz autre(std::string m) { return {Genre::Autre, std::move(m), {}}; }
    static ErreurSz depuis_es(ErreurEs e);  // unwraps an ErreurSz carried by an I/O error
    std::string texte() const;
};

// Carries an ErreurSz through the Lecteur interfaces of the decoders.
ErreurEs vers_es(ErreurSz e);
// What every LZMA decoder reports for bad data and for data that ends too soon.
ErreurEs lzma_invalide();
ErreurEs lzma_incomplet();

template <typename T> using ResultatSz = std::expected<T, ErreurSz>;

struct Codeur {
    std::vector<std::uint8_t> methode;      // method identifier, at most 15 bytes
    std::vector<std::uint8_t> proprietes;
    std::uint32_t entrees = 1;              // decoder inputs (packed side)
    std::uint32_t sorties = 1;              // decoder outputs
};

struct Liaison {
    std::uint64_t entree = 0;  // a coder input (global numbering over the folder)...
    std::uint64_t sortie = 0;  // ...fed by this coder output
};

struct Dossier {
    std::vector<Codeur> codeurs;
    std::vector<Liaison> liaisons;
    std::vector<std::uint64_t> paquets;      // coder inputs fed by the folder's pack streams, in order
    std::vector<std::uint64_t> tailles;      // size of each coder output
    std::optional<std::uint32_t> crc;        // of the main output
    std::uint64_t premier_paquet = 0;        // index of its first pack stream in the archive
    std::uint64_t sous_flux = 1;             // number of files it holds
    bool chiffre = false;                    // one coder is 7z AES

    std::optional<std::uint64_t> sortie_principale() const;
    std::uint64_t taille_principale() const;
};

struct Fichier {
    std::string nom;
    std::uint64_t taille = 0;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> mtime;        // 100 ns ticks since 1601
    std::optional<std::uint32_t> attributs;
    std::optional<std::uint64_t> dossier;      // folder holding its data (files with a stream)
    bool a_flux = true;
    bool repertoire = false;
    bool anti = false;
};

struct Archive {
    std::uint64_t debut_paquets = 0;           // absolute offset of pack stream 0
    std::vector<std::uint64_t> paquets;        // pack stream sizes
    std::vector<std::uint64_t> positions;      // absolute offsets of the pack streams
    std::vector<Dossier> dossiers;
    std::vector<Fichier> fichiers;
    std::vector<std::vector<std::uint64_t>> fichiers_du_dossier;  // file indices per folder, in order
    bool solide = false;
    bool entete_chiffre = false;
};

inline constexpr std::uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
inline constexpr std::uint8_t methode_aes[4] = {0x06, 0xF1, 0x07, 0x01};

std::string utf16le_vers_utf8(std::span<const std::uint8_t> octets);
std::vector<std::uint8_t> utf8_vers_utf16le(std::string_view texte);
// Entry names are UTF-16: a name byte that is not UTF-8 goes as U+EF00 plus the byte (U+EF80 to
// U+EFFF), as the reference tool writes them on Linux, and such a character reads back as its
// byte. Two names that differ in one such byte stay two, and extract under their own bytes.
std::vector<std::uint8_t> nom_vers_utf16le(std::string_view nom);
std::string nom_de_utf16le(std::span<const std::uint8_t> octets);
std::string nom_methode(const std::vector<std::uint8_t>& id);

} // namespace zizuze::archives::sz
