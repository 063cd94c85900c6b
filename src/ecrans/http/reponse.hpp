// Answers of the local server and the readers of request bodies. Every writer works on a
// Flux, so the LAN connection and the relay tunnel behave byte for byte the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/http/flux.hpp"
#include "ecrans/http/requete.hpp"

namespace zizuze::ecrans {

// A whole answer held in memory.
struct ReponseEcrans {
    std::uint16_t statut = 200;
    std::string type_contenu;
    std::string corps;
};

struct DejaEnvoye {};

// What a route gives its dispatcher: an answer to send, "already sent", or a transport
// failure after which the connection ends.
using IssueRoute = std::variant<ReponseEcrans, DejaEnvoye, ErreurFlux>;

using ListeEntetes = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";

// Compact JSON, keys of every object in byte order (the json type keeps them sorted).
ReponseEcrans reponse_json(std::uint16_t statut, const nlohmann::json& valeur);
ReponseEcrans reponse_erreur(std::uint16_t statut, std::string_view message);
std::string json_compact(const nlohmann::json& valeur);

std::string_view phrase_de_statut(std::uint16_t statut);

// The head's text: status line, the given headers in order, then the closing block, which
// says "Connection: keep-alive" instead of "close" when the stream allows it and the head
// gives the body's length. The stream is told what the head announced. The text has room
// for `place_corps` more bytes, for a body to follow in the same write.
std::string texte_entete_reponse(Flux& flux, std::uint16_t statut, const ListeEntetes& entetes,
                                 std::size_t place_corps = 0);
// The same into `tete` (emptied first, its room kept), the headers given as views.
using EnteteVue = std::pair<std::string_view, std::string_view>;
void texte_entete_reponse_dans(std::string& tete, Flux& flux, std::uint16_t statut, std::span<const EnteteVue> entetes,
                               std::size_t place_corps = 0);
// The head: status line, the given headers in order, then the closing block; one write.
std::expected<void, ErreurFlux> ecrire_entete_reponse(Flux& flux, std::uint16_t statut, const ListeEntetes& entetes);

// Content-Type, Content-Length, WWW-Authenticate on 401 and Retry-After on 429, then the
// body unless HEAD (head and body in one write), then a flush.
std::expected<void, ErreurFlux> envoyer_reponse(Flux& flux, const ReponseEcrans& reponse, bool tete_seule);

// True when an item of the accept-encoding value, cut at ";" and trimmed, is gzip (any case)
// and its quality is not zero.
bool accepte_gzip(std::string_view accept_encoding);

// gzip (RFC 1952) at level 6.
std::expected<std::string, std::string> compresser_gzip(std::string_view texte);

// A JSON body shared by many requests (the music catalogue) whose gzip form is made at most
// once and then read without a lock.
class CorpsPartage {
public:
    explicit CorpsPartage(std::string corps) : corps_(std::move(corps)) {}
    const std::string& corps() const { return corps_; }
    // The gzip bytes, computed on first use; a second result made at the same time is dropped.
    std::expected<std::shared_ptr<const std::string>, std::string> gzip() const;

private:
    std::string corps_;
    mutable std::atomic<std::shared_ptr<const std::string>> gzip_;
};

// The catalogue route's answer: gzip when the body is longer than 256 bytes and the client
// takes it, else the plain body.
IssueRoute envoyer_corps_partage(Flux& flux, const RequeteLue& requete, const CorpsPartage& corps);

// Sends a JSON text compressed when it is longer than 256 bytes and the client takes gzip;
// otherwise gives the plain answer back.
IssueRoute envoyer_json_compresse(Flux& flux, const RequeteLue& requete, std::string texte);

// Announced length of a body: an optional "+" and decimal digits; none when it is missing
// or malformed, or when a transfer-encoding header is present.
std::optional<std::uint64_t> longueur_annoncee(const RequeteLue& requete);

// True when the value is exactly "100-continue", ASCII case ignored.
bool attend_100_continue(std::optional<std::string_view> valeur);

inline constexpr std::string_view CENT_CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

// Reads a body of announced length (at most `maximum`), the bytes after the head first.
std::variant<std::string, ReponseEcrans> lire_corps_requete(Flux& flux, const RequeteLue& requete,
                                                            std::string debut, std::uint64_t maximum);

// Same, then parses one JSON value ("JSON illisible" otherwise).
std::variant<nlohmann::json, ReponseEcrans> lire_corps_json(Flux& flux, const RequeteLue& requete,
                                                            std::string debut, std::uint64_t limite);

} // namespace zizuze::ecrans
