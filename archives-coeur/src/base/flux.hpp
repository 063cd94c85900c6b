// Byte streams of the engine: what format readers read from and writers write into.
// Errors are ErreurEs values so that cancellation and carried ErreurArchive can cross them.
#pragma once

#include "archives_coeur/base/erreur.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zizuze::archives {

enum class Origine : std::uint8_t { Debut, Courant, Fin };

// A working buffer left uninitialised: large buffers are made per archive and per entry, and
// filling them with zeros first only costs page faults.
class TamponBrut {
public:
    explicit TamponBrut(std::size_t taille)
        : octets_(std::make_unique_for_overwrite<std::uint8_t[]>(taille)), taille_(taille) {}
    std::uint8_t* data() { return octets_.get(); }
    const std::uint8_t* data() const { return octets_.get(); }
    std::size_t size() const { return taille_; }
    operator std::span<std::uint8_t>() { return {octets_.get(), taille_}; }

private:
    std::unique_ptr<std::uint8_t[]> octets_;
    std::size_t taille_;
};

// A readable byte stream. `lire` answers the count read, 0 at the end.
class Lecteur {
public:
    virtual ~Lecteur() = default;
    virtual ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) = 0;

    // Reads until the buffer is full or the stream ends (interrupted reads retried).
    ResultatEs<std::size_t> lire_plein(std::span<std::uint8_t> tampon);
};

// A readable and seekable byte stream.
class Flux : public Lecteur {
public:
    // Start takes the offset as unsigned; a negative result fails with "position négative".
    virtual ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) = 0;
};

// Exactly the buffer's size of archive data: an early end is Tronquee, a failed read the
// archive error it carries.
Resultat lire_exact(Lecteur& source, std::span<std::uint8_t> tampon);

// A writable and seekable byte stream (format writers write archives through it).
class Ecrivain {
public:
    virtual ~Ecrivain() = default;
    virtual ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> octets) = 0;
    virtual ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) = 0;
    virtual ResultatEs<void> vider() = 0;

    ResultatEs<void> ecrire_tout(std::span<const std::uint8_t> octets);
};

// New position of a seek, or the "position négative" error.
ResultatEs<std::uint64_t> calculer_position(std::uint64_t position, std::uint64_t longueur,
                                            Origine origine, std::int64_t decalage);

// A file opened read-only (its descriptor closed with the object).
class FichierLecture final : public Flux {
public:
    static ResultatEs<std::unique_ptr<FichierLecture>> ouvrir(const std::filesystem::path& chemin);
    // A source of a new archive, which was a regular file when it was listed: a link, a pipe
    // or a device that has taken its path since is refused, never followed or waited on.
    static ResultatEs<std::unique_ptr<FichierLecture>> ouvrir_source(const std::filesystem::path& chemin);
    ~FichierLecture() override;
    FichierLecture(const FichierLecture&) = delete;
    FichierLecture& operator=(const FichierLecture&) = delete;

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;
    ResultatEs<std::uint64_t> taille() const;
    // Reads at an absolute offset without moving the file's own position.
    ResultatEs<std::size_t> lire_a(std::uint64_t decalage, std::span<std::uint8_t> tampon) const;
    int descripteur() const { return fd_; }

private:
    explicit FichierLecture(int fd) : fd_(fd) {}
    static ResultatEs<std::unique_ptr<FichierLecture>> ouvrir_avec(const std::filesystem::path& chemin, bool source);
    int fd_;
};

// A buffered reader over a seekable stream; seeks from the current position account for
// the bytes still buffered. A seek that lands inside the buffered bytes keeps them (a zip's
// entries follow one another: each entry's seek to its header used to read the buffer
// again); any other successful seek empties the buffer.
class FluxTampon final : public Flux {
public:
    FluxTampon(std::unique_ptr<Flux> source, std::size_t capacite);
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;

private:
    std::unique_ptr<Flux> source_;
    TamponBrut tampon_;
    std::size_t debut_ = 0, fin_ = 0;
    // The source's offset of the buffer's first byte, when known; the source then stands at
    // that offset plus fin_.
    std::optional<std::uint64_t> origine_tampon_;
};

// A buffered reader over any reader (no seeking).
class LecteurTampon final : public Lecteur {
public:
    LecteurTampon(Lecteur& source, std::size_t capacite);
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;

private:
    Lecteur& source_;
    TamponBrut tampon_;
    std::size_t debut_ = 0, fin_ = 0;
};

// Bytes held in memory, read and seekable.
class FluxMemoire final : public Flux {
public:
    explicit FluxMemoire(std::span<const std::uint8_t> octets) : octets_(octets) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;

private:
    std::span<const std::uint8_t> octets_;
    std::uint64_t position_ = 0;
};

// A reader at its end from the start (entries without content).
class LecteurVide final : public Lecteur {
public:
    ResultatEs<std::size_t> lire(std::span<std::uint8_t>) override { return 0; }
};

// lire_avec_troncature: passes successful reads through; a failed read is classified
// (classer_erreur_lecture): Tronquee gives an unexpected-end error "tronquée", Es its own
// error, anything else the error carried by erreur_archive_vers_es.
class LecteurTroncature final : public Lecteur {
public:
    explicit LecteurTroncature(Lecteur& source) : source_(source) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;

private:
    Lecteur& source_;
};

} // namespace zizuze::archives
