// The gate every request passes before a route: bearer tokens, profile tickets, the
// refusal guard (ten refusals in 300 s block an address for 300 s) and the connection caps.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecrans/http/requete.hpp"
#include "ecrans/journal_resume.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::ecrans {

struct ContexteServeur;
class Flux;

// A peer address without its port; compared by family and bytes.
struct AdressePair {
    int famille = 0;                       // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> octets{}; // IPv4 in the first 4 bytes
    auto operator<=>(const AdressePair&) const = default;
    std::string texte() const;
    static std::optional<AdressePair> depuis_texte(const std::string& texte);
};

using Instant = std::chrono::steady_clock::time_point;

struct EntreeGarde {
    Instant debut{};
    std::optional<Instant> bloquee_jusqu_a;
    std::uint32_t refus = 0;
};
using TableGarde = plateforme::Verrou<std::map<AdressePair, EntreeGarde>>;

inline constexpr std::size_t GARDE_ADRESSES_MAX = 1024;
inline constexpr std::uint32_t REFUS_AVANT_BLOCAGE = 10;
inline constexpr std::chrono::seconds FENETRE_REFUS{300};

bool adresse_bloquee(const std::map<AdressePair, EntreeGarde>& table, const AdressePair& adresse, Instant maintenant);
// Records one refused credential at `maintenant`.
void noter_refus_a(TableGarde& garde, const AdressePair& adresse, Instant maintenant, JournalResume* journal = nullptr);
// Same, with the server's monotonic clock.
void noter_refus(ContexteServeur& contexte, const AdressePair& adresse);
// The guard check of a request handler: a poisoned guard lets requests through.
bool adresse_bloquee_maintenant(ContexteServeur& contexte, const AdressePair& adresse);

// ---- connections ----
// A connection still waiting for its whole request head: its socket, to be cut when the
// slots are full and a newer connection needs one.
struct AttenteDeTete {
    int fd = -1;
    AdressePair adresse;
    std::shared_ptr<std::atomic<bool>> cedee; // its slot went to another connection
    bool prouvee = false;                     // its address had shown a good token
    bool repos = false;                       // a kept-alive connection between two requests
};
struct CoupesRecentes {
    Instant depuis{};        // start of the minute counted
    std::uint32_t nombre = 0;
};
struct TableConnexions {
    plateforme::Verrou<std::map<AdressePair, std::uint32_t>> par_adresse;
    std::atomic<std::uint32_t> total{0};
    // By accept order: the first entry has waited longest.
    plateforme::Verrou<std::map<std::uint64_t, AttenteDeTete>> en_attente;
    std::atomic<std::uint64_t> suivante{0};
    // Addresses that sent a good token, with when they last did.
    plateforme::Verrou<std::map<AdressePair, Instant>> prouvees;
    // Addresses whose heads were cut (too slow, or to make room) in the last minute.
    plateforme::Verrou<std::map<AdressePair, CoupesRecentes>> coupees;
    // Connections on or past their last answer whose slot went back.
    std::atomic<std::uint32_t> fermetures{0};
};
inline constexpr std::uint32_t CONNEXIONS_PAR_ADRESSE = 12;
inline constexpr std::uint32_t CONNEXIONS_MAX = 32;
// Slots a flood of unknown senders cannot fill: past this many, an address that has not
// shown a good token takes the place of the slowest head instead of a free slot.
inline constexpr std::uint32_t PLACES_LIBRES_POUR_INCONNUS = 24;
inline constexpr std::size_t ADRESSES_PROUVEES_MAX = 256;
inline constexpr std::chrono::hours DUREE_PREUVE{24};
// An address that had this many heads cut within a minute floods: its waiting heads make room
// first, and its newcomers never cut the head of an address that does not.
inline constexpr std::uint32_t COUPES_AVANT_FLOT = 1;
inline constexpr std::chrono::seconds FENETRE_COUPES{60};
inline constexpr std::size_t ADRESSES_COUPEES_MAX = 1024;

// A head of this address was cut at `maintenant`.
void noter_coupe(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant);
bool adresse_inondante(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant);

// An address sent a good token at `maintenant`.
void noter_preuve(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant);
bool adresse_prouvee(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant);

// One connection's slot; gives its place back when dropped (unless it was handed over).
class PlaceConnexion {
public:
    PlaceConnexion(std::shared_ptr<ContexteServeur> contexte, AdressePair adresse, std::uint64_t numero,
                   std::shared_ptr<std::atomic<bool>> cedee);
    PlaceConnexion(PlaceConnexion&&) noexcept;
    PlaceConnexion& operator=(PlaceConnexion&&) = delete;
    PlaceConnexion(const PlaceConnexion&) = delete;
    ~PlaceConnexion();
    // The head is in: the connection can no longer be cut to make room.
    void tete_recue();
    // A kept-alive connection waits for its next request: it can be cut again to make
    // room (as the newest waiting one), without a line in the journal.
    void attendre_requete(int fd);
    // True when the slot was taken for a newer connection (its socket was shut down).
    bool cedee() const { return cedee_ && cedee_->load(); }
    // The slot goes back now (once); the destructor does it otherwise.
    void rendre();
    // The connection's last answer is going out: its slot goes back at once, so that a
    // client that reconnects the moment it has the answer finds it free; the connection then
    // counts among those finishing, at most CONNEXIONS_MAX, past which it keeps its slot to
    // its end.
    void ceder_pour_finir();

private:
    std::shared_ptr<ContexteServeur> contexte_;
    AdressePair adresse_;
    std::uint64_t numero_ = 0;
    std::shared_ptr<std::atomic<bool>> cedee_;
    // The waiting list's entry while the connection is out of the list (its head is being
    // read or answered): put back at the next wait without a new allocation.
    std::map<std::uint64_t, AttenteDeTete>::node_type entree_;
    bool rendue_ = false;
    bool finit_ = false; // counted among the finishing connections
};

// None when the address holds 12 connections, or the server 32 of which none can be cut.
// When the slots run short, a connection still waiting for its head is shut down and its
// slot handed over (`fd` -1: never cut). Connections rank by their address: one that showed a
// good token, then one new or quiet, then one whose heads keep being cut (a flood). The
// lowest rank goes first, and among equals the one that has waited longest, nearest its
// deadline; a newcomer cuts only a rank below its own or equal, so that a flood cuts only
// itself and a new phone keeps its slot while it sends its head. Unknown ones past 24 slots
// make room among themselves rather than take the last free slots.
std::optional<PlaceConnexion> ecrans_compter_echec(const std::shared_ptr<ContexteServeur>& contexte,
                                                  const AdressePair& adresse, int fd = -1);

// ---- tokens and profiles ----
enum class NiveauAcces { Lecture, Depot };

// The bearer token of "authorization" ("Bearer " exact case), trimmed; none when unusable.
std::optional<std::string_view> jeton_porteur(const RequeteLue& requete);
// Lecture, Depot, or none (refused), compared in constant time.
std::optional<NiveauAcces> niveau_acces(const RequeteLue& requete, std::string_view jeton_lecture,
                                        std::string_view jeton_depot);

struct Enfant {
    std::uint8_t age = 0;
    std::vector<std::string> ids;
    bool operator==(const Enfant&) const = default;
};
struct Adulte {
    bool operator==(const Adulte&) const = default;
};
struct Invite {
    bool operator==(const Invite&) const = default;
};
using Profil = std::variant<Enfant, Adulte, Invite>;

inline constexpr std::size_t BILLET_MAX = 12288;
inline constexpr std::int64_t VIE_BILLET_MAX_S = 46800;

std::optional<Profil> verifier_billet(const std::array<std::uint8_t, 32>& cle, std::string_view billet,
                                      std::int64_t maintenant);
// With the request's stream, a ticket the connection already proved is not verified again
// while it is the same text, its key still accepted and its time window still open.
Profil profil_de_requete(bool jeton_depot, const RequeteLue& requete, ContexteServeur& contexte,
                         Flux* connexion = nullptr);

} // namespace zizuze::ecrans
