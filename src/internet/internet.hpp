// The application's own HTTPS client: HTTP/1.1 GET over TLS, one connection per request,
// whole bodies under a caller's cap, at most three redirects. Failures are French texts,
// most of them prefixed with the host. Every call blocks its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::internet {

struct AdresseHttps {
    std::string hote;   // as written, never empty, without "@", space or ":"
    std::string chemin; // from the first "/" after the host, query included
};

// Ordered (name, value) pairs; names lower-cased and trimmed, values trimmed.
using ListeEntetes = std::vector<std::pair<std::string, std::string>>;

// An I/O failure of a stream, with its kind (the header reader tells these apart).
struct ErreurEs {
    enum class Genre { DonneesInvalides, FinInattendue, Autre };
    Genre genre = Genre::Autre;
    std::string message;
};

struct EntetesLus {
    ListeEntetes entetes;
    std::uint16_t statut = 0;
    std::string debut_corps; // bytes that came after the blank line
};

struct ReponseHttp {
    ListeEntetes entetes;
    std::string corps; // raw bytes, chunks already decoded
    std::uint16_t statut = 0;
};

// The shared TLS configuration (opaque here; internet_tls.hpp gives the OpenSSL context).
class ConfigTls;

// One TLS connection over one TCP connection to port 443, 20 s read and write time-outs.
// Owned by the operation that opened it, closed when dropped, never reused.
class FluxTls {
public:
    FluxTls(FluxTls&&) noexcept;
    FluxTls& operator=(FluxTls&&) noexcept;
    ~FluxTls();

    // Reads at most n bytes; 0 at a clean end (TLS close_notify). A TCP close without
    // close_notify is an error of kind FinInattendue. The handshake runs on first use.
    std::expected<std::size_t, ErreurEs> lire(char* tampon, std::size_t n);
    std::expected<void, ErreurEs> ecrire_tout(std::string_view donnees);
    // From now on, reading (the handshake included) fails with "délai dépassé" once this
    // moment has passed, whatever the server trickles.
    void limiter(std::chrono::steady_clock::time_point limite);

    struct Etat;

private:
    friend std::expected<FluxTls, std::string> internet_connecter(const std::string& hote);
    explicit FluxTls(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};

// "ZIZUZE-PC/1.1.81 (<contact>)", the same on every request.
const std::string& internet_agent_utilisateur();

std::expected<AdresseHttps, std::string> internet_analyser_adresse(std::string_view adresse);
std::expected<std::shared_ptr<const ConfigTls>, std::string> internet_config_tls();
std::expected<FluxTls, std::string> internet_connecter(const std::string& hote);
std::expected<void, std::string> internet_requete_get(FluxTls& flux, const std::string& hote,
                                                      const std::string& chemin,
                                                      std::string_view accepte,
                                                      const std::optional<std::string>& autorisation);
std::expected<EntetesLus, ErreurEs> internet_lire_entetes(FluxTls& flux);
std::optional<std::string> entete_valeur(const ListeEntetes& entetes, std::string_view nom);
std::expected<std::string, std::string> internet_lire_morceaux(std::string_view corps);
// The whole call, redirects included, has 120 s; past that it fails with
// "<host> : délai dépassé".
std::expected<ReponseHttp, std::string> internet_get(std::string_view adresse, std::string_view accepte,
                                                     std::uint64_t plafond,
                                                     const std::optional<std::string>& autorisation = std::nullopt);

// Called after each block written: bytes so far (initial ones included), expected size.
using ProgressionTelechargement = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

// Streams the rest of a response to `partiel`, checks size and SHA-256, then renames it to
// `final_`. On failure the partial file stays for the caller to remove, except when the
// server sends more than the expected size: that is refused before it is written and the
// partial file is removed.
std::expected<void, std::string> internet_telecharger_verifie(const std::filesystem::path& partiel,
                                                              std::string_view deja_recus, FluxTls& flux,
                                                              const ProgressionTelechargement& progression,
                                                              std::optional<std::uint64_t> taille_attendue,
                                                              std::string_view empreinte_attendue,
                                                              const std::filesystem::path& final_);

} // namespace zizuze::internet
