// Our WebSocket client for the relay links (client side of RFC 6455 over TCP or TLS): the
// opening handshake, frames in and out, the close handshake, and the interruptible wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "relais/adresse.hpp"
#include "ecrans/http/flux.hpp"
#include "relais/trame.hpp"

namespace zizuze::relais {

// The stream under a link: a TCP socket, or a TLS client session over one. Writes are
// flushed to the socket before they return.
class Transport {
public:
    virtual ~Transport() = default;
    virtual std::expected<std::size_t, ecrans::ErreurFlux> lire(char* tampon, std::size_t taille) = 0;
    virtual std::expected<void, ecrans::ErreurFlux> ecrire_tout(std::string_view octets) = 0;
    // Socket time-outs in milliseconds (0: none).
    virtual std::expected<void, ecrans::ErreurFlux> regler_delai_lecture(std::uint64_t ms) = 0;
    virtual std::expected<void, ecrans::ErreurFlux> regler_delai_ecriture(std::uint64_t ms) = 0;
    // Shuts the socket down both ways; errors ignored.
    virtual void couper() = 0;
};

// A connected TCP socket as a link's stream; the stream owns and closes it.
std::unique_ptr<Transport> transport_socket(int fd);

// A link's time-outs, shared with whoever drives it; applied at its next read or write.
struct DelaisLien {
    std::atomic<std::uint64_t> lecture_ms{10000};
    std::atomic<std::uint64_t> ecriture_ms{10000};
};

struct ErreurOuverture {
    // Set: the relay answered the upgrade with this status (0: unusable answer).
    std::optional<std::uint16_t> statut_refus;
    std::string message; // the I/O error otherwise
    std::string texte() const;
};

class LienRelais {
public:
    LienRelais(std::unique_ptr<Transport> transport, std::string debut);
    LienRelais(LienRelais&&) noexcept = default;
    LienRelais& operator=(LienRelais&&) noexcept = default;
    ~LienRelais() = default;

    std::unique_ptr<Transport> transport;
    std::string recu;                                 // bytes not yet consumed as frames
    Assemblage en_cours;                              // a fragmented message being gathered
    std::chrono::steady_clock::time_point derniere_activite;
    std::shared_ptr<DelaisLien> delais = std::make_shared<DelaisLien>();
    std::uint64_t lecture_appliquee = 10000;
    std::uint64_t ecriture_appliquee = 10000;
    bool fermeture_envoyee = false;
};

// TCP (10 s connect time-out per address), TLS for wss, then the upgrade request with the
// bearer token. `requete` is appended to the path unchanged. Each wait of the opening
// (connect, TLS, answer) gives up within 100 ms once `arret` is set ("arrêt demandé").
std::expected<LienRelais, ErreurOuverture> relais_ouvrir(const AdresseRelais& adresse, std::string_view requete,
                                                         std::string_view jeton,
                                                         const std::atomic<bool>* arret = nullptr);
// The handshake alone on a connected stream (steps after the TLS set-up).
std::expected<LienRelais, ErreurOuverture> relais_poignee(std::unique_ptr<Transport> transport,
                                                          const AdresseRelais& adresse, std::string_view requete,
                                                          std::string_view jeton,
                                                          const std::atomic<bool>* arret = nullptr);

// The next whole message; pings are answered inside, pongs skipped. Refused frames are
// errors of the kind `donnees_invalides`.
std::expected<MessageRelais, ecrans::ErreurFlux> relais_lire_message(LienRelais& lien);
// One masked frame, FIN set; the mask comes from the secure random source or the write fails.
std::expected<void, ecrans::ErreurFlux> relais_ecrire_trame(LienRelais& lien, std::uint8_t opcode, std::string_view charge);
// Sends the close frame once per link; errors ignored.
void relais_envoyer_fermeture(LienRelais& lien, std::uint16_t code, std::string_view raison);
void relais_couper_socket(LienRelais& lien);
std::expected<void, ecrans::ErreurFlux> relais_appliquer_delais(LienRelais& lien);

// False when the host cannot serve as a TLS server name ("invalid dns name").
bool relais_nom_dns(const std::string& hote);

// Waits `duree`, returning within 100 ms once the flag is set.
void attendre_sauf_arret(const std::atomic<bool>& arret, std::chrono::nanoseconds duree);

} // namespace zizuze::relais
