// The pure half of our WebSocket client: frame heads, client frames, the opening answer's
// status and accept key. No I/O here, so the fuzz target reaches every byte rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zizuze::relais {

// Frames and messages from the relay are bounded so that memory per link stays bounded.
inline constexpr std::uint64_t TRAME_MAX = 1048576;
// One tunnel write never puts more than this into one binary frame.
inline constexpr std::size_t ECRITURE_TUNNEL_MAX = 65536;

enum Opcode : std::uint8_t { SUITE = 0, TEXTE = 1, BINAIRE = 2, FERMETURE = 8, PING = 9, PONG = 10 };

struct EnteteTrame {
    bool fin = false;
    std::uint8_t opcode = 0;
    std::size_t taille_entete = 0; // 2, 4 or 10
    std::uint64_t longueur = 0;
};

// The head of the first frame in `octets`: none while more bytes are needed, or the
// refusal ("bits réservés", "trame du serveur masquée", "trame trop grande").
std::expected<std::optional<EnteteTrame>, std::string> lire_entete_trame(std::string_view octets);

// One whole client frame, FIN set, masked with `masque`.
std::string coder_trame(std::uint8_t opcode, std::string_view charge, const std::array<std::uint8_t, 4>& masque);

// Base64 of SHA-1 over the key and the protocol's GUID.
std::string cle_accept_attendue(std::string_view cle);

// True when one line of the answer's head names "sec-websocket-accept" (any ASCII case,
// trimmed) with exactly the expected value (trimmed).
bool relais_accept_conforme(std::string_view tete, std::string_view attendu);

// The second white-space token of the head as an unsigned 16-bit number; 0 otherwise.
std::uint16_t statut_poignee(std::string_view tete);

struct Texte {
    std::string texte;
};
struct Binaire {
    std::string octets;
};
struct Fermeture {
    std::uint16_t code = 1005;
    std::string raison;
};
using MessageRelais = std::variant<Texte, Binaire, Fermeture>;

// A fragmented message being gathered.
struct Assemblage {
    std::optional<std::uint8_t> opcode;
    std::string octets;
};
struct PlusDOctets {};
// A fragment was taken into the assembly; nothing to hand out yet.
struct Fragment {};
// A close, ping or pong frame, for the link to act on.
struct Controle {
    std::uint8_t opcode = 0;
    std::string charge;
};
using Evenement = std::variant<PlusDOctets, Fragment, Texte, Binaire, Controle>;

// Takes the first whole frame out of `recu`: more bytes needed, a fragment kept, a whole
// message, or a control frame; or the refusal ("trame inattendue", "message trop grand", "texte", and
// those of lire_entete_trame).
std::expected<Evenement, std::string> consommer_trame(std::string& recu, Assemblage& assemblage);

// The close frame's code (1005 when its payload is shorter than 2 bytes) and reason.
std::pair<std::uint16_t, std::string> lire_fermeture(std::string_view charge);

} // namespace zizuze::relais
