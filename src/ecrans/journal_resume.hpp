// Lines that a flood or a flaky network repeats by the thousand: each kind is counted and
// summed up in one line a minute at most.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zizuze::ecrans {

enum class GenreLigne : std::uint8_t {
    tete_lente,       // a connection cut for sending its head too slowly
    fin_tls,          // a connection whose TLS close failed after its request
    en_clair,         // plain HTTP on the TLS port, answered 426
    tls_impossible,   // a TLS handshake that failed or bytes the TLS layer refused
    reponse_perdue,   // an answer that could not be sent
    refusee,          // a connection refused at once (too many, a public address, the system)
    billet_refuse,    // a profile ticket refused: the child catalogue served
    garde,            // an address blocked for its refused tokens, or too many to follow
};
inline constexpr std::size_t GENRES_LIGNE = 8;

class JournalResume {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Ecrire = std::function<void(const std::string&)>;
    // `ecrire` receives each line without its end of line (standard error by default).
    explicit JournalResume(Ecrire ecrire = {});
    // A line is written at once when none of its kind was in the last minute, then counted;
    // a failed TLS close, which says nothing the user can act on, only ever counts.
    void noter(GenreLigne genre, const std::string& ligne, Instant maintenant = std::chrono::steady_clock::now());
    // Writes the summary of each kind whose minute is over; `tout` writes them all (at stop).
    void vider(Instant maintenant = std::chrono::steady_clock::now(), bool tout = false);

private:
    struct Compte {
        std::optional<Instant> depuis; // start of the minute being counted
        std::uint64_t comptees = 0;
        std::string derniere;
    };
    void resumer(GenreLigne genre, Compte& c, Instant maintenant);
    Ecrire ecrire_;
    std::mutex verrou_;
    std::array<Compte, GENRES_LIGNE> comptes_;
};

// Bytes the TLS layer refused from `pair` (its address as text), as every TLS path says it.
void noter_refus_tls(JournalResume& journal, const std::string& pair, const std::string& message);

} // namespace zizuze::ecrans
