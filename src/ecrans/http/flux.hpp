// One byte-stream interface for every request the server handles: the TLS layer over a
// LAN socket today, the TLS layer carried by a relay tunnel later. Routes and writers are
// written once against it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

enum class GenreErreurFlux {
    delai,             // read time-out ("would block" / "timed out")
    donnees_invalides, // the TLS layer refused the peer (handshake or record)
    coupure,           // connection reset, aborted, or broken pipe
    autre,
};

struct ErreurFlux {
    GenreErreurFlux genre = GenreErreurFlux::autre;
    std::string message;
};

// What a connection keeps from one request to the next, so as not to redo work whose
// result has not changed; the server says what it holds.
class MemoireConnexion {
public:
    virtual ~MemoireConnexion() = default;
};

class Flux {
public:
    virtual ~Flux() = default;
    // Reads at most `taille` bytes; 0 means the peer closed. Interrupted reads are retried inside.
    virtual std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille) = 0;
    virtual std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets) = 0;
    virtual std::expected<void, ErreurFlux> vider() = 0;
    // Read time-out for the following reads (at least 1 ms).
    virtual std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds delai) = 0;
    // Instant by which every following read and write must be over, however many waits on
    // the socket it takes (the whole request head, TLS handshake included); none lifts it.
    virtual void regler_echeance(std::optional<std::chrono::steady_clock::time_point> echeance) = 0;
    // Kept-alive connections: whether the answer being written may leave the connection
    // open (only the LAN connection loop allows it), and, told by the head writer just
    // before the head goes out, what the head announced.
    virtual bool garder_ouverte_permise() const { return false; }
    virtual void tete_annoncee(std::size_t /*taille_tete*/, bool /*garder_ouverte*/,
                               std::optional<std::uint64_t> /*longueur_corps*/)
    {
    }
    // The connection's memory, empty at first. A stream wrapping the connection's for one
    // request hands over the wrapped one's, so that the memory lasts as long as the connection.
    virtual std::unique_ptr<MemoireConnexion>& memoire_connexion() { return memoire_; }

private:
    std::unique_ptr<MemoireConnexion> memoire_;
};

} // namespace zizuze::ecrans
