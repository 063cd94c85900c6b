// Our streaming zip writer: entries stored or deflated (levels 1 to 9), WinZip AES-256,
// ZIP64 records when sizes, offsets or counts need them, Unix permissions. Sizes and CRC
// follow each entry's data in a data descriptor, so the output is written front to back.
#pragma once

#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

struct OptionsEntreeZip {
    std::uint16_t date_dos = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    std::uint16_t heure_dos = 0;
    bool stocker = false;             // method 0; otherwise deflate
    int niveau = 6;                   // deflate level 1..9
    bool grand = false;               // large-file (ZIP64) mode: 64-bit sizes in the local records
    std::optional<std::uint32_t> mode_unix;
    std::optional<std::string> mdp;   // WinZip AES-256
    // Deflated elsewhere: the data comes whole through ecrire_compresse.
    bool deja_compresse = false;
};

// Writer failures that are not I/O failures carry their text ("entrée ouverte"...); I/O
// failures keep their ErreurEs (the caller converts both).
struct ErreurEcrivainZip {
    bool es = false;
    ErreurEs erreur;
    std::string message;
};
template <typename T> using ResultatEcrivainZip = std::expected<T, ErreurEcrivainZip>;

class EcrivainZip {
public:
    explicit EcrivainZip(Ecrivain& sortie);
    ~EcrivainZip();
    EcrivainZip(const EcrivainZip&) = delete;
    EcrivainZip& operator=(const EcrivainZip&) = delete;

    ResultatEcrivainZip<void> commencer_fichier(std::string_view nom, const OptionsEntreeZip& options);
    ResultatEcrivainZip<void> ecrire(std::span<const std::uint8_t> octets);
    ResultatEcrivainZip<void> finir_fichier();
    // The whole raw deflate stream of an entry begun with deja_compresse, with the CRC and
    // size of its content.
    ResultatEcrivainZip<void> ecrire_compresse(std::span<const std::uint8_t> flux, std::uint32_t crc,
                                               std::uint64_t taille);
    // Leaves the current entry out of the directory (its bytes stay, unreferenced).
    void abandonner();
    // A folder entry: `nom` gets a trailing "/" when it has none; stored, never encrypted.
    ResultatEcrivainZip<void> ajouter_dossier(std::string_view nom, const OptionsEntreeZip& options);
    // Central directory and end records (ZIP64 ones when needed).
    ResultatEcrivainZip<void> finaliser();
    std::uint64_t position() const { return position_; }

private:
    struct Central;
    struct Courante;
    ResultatEcrivainZip<void> sortir(std::span<const std::uint8_t> octets);
    ResultatEcrivainZip<void> sortir_donnees(std::span<std::uint8_t> octets);

    Ecrivain& sortie_;
    std::uint64_t position_ = 0;
    std::vector<Central> centraux_;
    std::unique_ptr<Courante> courante_;
    bool finalise_ = false;
};

} // namespace zizuze::archives

namespace zizuze::archives {

// A new file for writing, mode 0666 before the process's mask, behind a write buffer;
// synchroniser flushes the buffer and forces the content to the device. `creer` refuses a
// path that exists (a link included); `adopter` takes a descriptor opened for writing.
class FichierEcriture final : public Ecrivain {
public:
    static ResultatEs<std::unique_ptr<FichierEcriture>> creer(const std::filesystem::path& chemin,
                                                              std::size_t tampon);
    static std::unique_ptr<FichierEcriture> adopter(int fd, std::size_t tampon);
    ~FichierEcriture() override;
    FichierEcriture(const FichierEcriture&) = delete;
    FichierEcriture& operator=(const FichierEcriture&) = delete;

    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> octets) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;
    ResultatEs<void> vider() override;
    ResultatEs<void> synchroniser();
    ResultatEs<void> fermer();

private:
    FichierEcriture(int fd, std::size_t tampon) : fd_(fd), tampon_(tampon) { tampon_.clear(); }
    int fd_;
    std::vector<std::uint8_t> tampon_;
};

} // namespace zizuze::archives
