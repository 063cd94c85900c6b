// One TLS session's reads, writes and close, shared by the three TLS streams of the server:
// a LAN connection (non-blocking socket, each "again" waited for by the owner), the relay
// link (blocking socket whose time-outs bound each call) and a relay tunnel (our own BIO,
// which blocks on the tunnel). A peer that goes without a close notification reads as the
// end of the stream, and no close notification is sent back after it.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/bio.h>

#include "ecrans/http/flux.hpp"

namespace zizuze::ecrans {

enum class ModeTls {
    sondage,  // "again" means: wait (the owner's `attendre`), then call again
    bloquant, // "again" means: the time-out under the session ran out
};

class SessionTls {
public:
    // Waits until the socket can be read (true) or written (false), or fails.
    using Attente = std::function<std::expected<void, ErreurFlux>(bool lecture)>;
    // Takes the SSL object (freed with the session); `attendre` serves the `sondage` mode.
    SessionTls(void* ssl, ModeTls mode, Attente attendre = {});
    ~SessionTls();
    SessionTls(const SessionTls&) = delete;
    SessionTls& operator=(const SessionTls&) = delete;

    // At most `taille` bytes; 0 at the end of the stream, abrupt or not.
    std::expected<std::size_t, ErreurFlux> lire(char* tampon, std::size_t taille);
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view octets);
    // Looks at the next bytes without taking them: true when there is something to read
    // (bytes, the end of the stream or a failure: the next read says which), false when
    // the TLS layer would have to wait for more.
    bool guetter();
    // Sends the close notification, only after a finished handshake and when no failure was
    // seen (the TLS layer forbids it then).
    std::expected<void, ErreurFlux> fermer();

    void* ssl() const { return ssl_; }
    // Told by a BIO of our own: the failure of the stream under the session, reported
    // instead of the TLS layer's, or the end of that stream.
    void noter_erreur_dessous(ErreurFlux erreur) { erreur_dessous_ = std::move(erreur); }
    void noter_fin_dessous() { fin_dessous_ = true; }

private:
    // After a call that did not succeed: nothing when it is to be made again (after the
    // wait the TLS layer asked for, or a signal), else its failure.
    std::expected<void, ErreurFlux> reprendre(int code, int errno_vu);
    // An abrupt end of the peer: the call's failure carries no error of its own.
    bool fin_abrupte(int code, int errno_vu) const;
    void* ssl_;
    ModeTls mode_;
    Attente attendre_;
    std::optional<ErreurFlux> erreur_dessous_;
    bool fin_dessous_ = false;
    bool en_echec_ = false;
};

// A source-sink BIO method of our own, for a TLS session over a stream of ours: its reads,
// writes and controls; each BIO made from it is ready at once. Made once by each caller.
BIO_METHOD* methode_bio_flux(const char* nom, int (*lire)(BIO*, char*, std::size_t, std::size_t*),
                             int (*ecrire)(BIO*, const char*, std::size_t, std::size_t*),
                             long (*controle)(BIO*, int, long, void*));

// A server-side SSL object of the context `contexte_ssl` (an SSL_CTX) over a new BIO of
// `methode`; the caller gives the BIO its stream (BIO_set_data on SSL_get_rbio) before the
// first TLS call.
std::expected<void*, std::string> ssl_serveur_sur_bio(void* contexte_ssl, BIO_METHOD* methode);

// The TLS library's first queued error as text (or `defaut`), its queue emptied.
std::string texte_erreur_openssl(std::string_view defaut = "erreur TLS");

} // namespace zizuze::ecrans
