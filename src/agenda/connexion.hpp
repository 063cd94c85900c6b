// Sign-in of a Google or Microsoft calendar account: OAuth 2 authorisation code with PKCE
// (S256) and a state, the browser coming back to a loopback listener (RFC 8252).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "agenda/coffre.hpp"
#include "agenda/etat.hpp"

namespace zizuze::agenda {

inline constexpr const char* PORTEE_GOOGLE = "https://www.googleapis.com/auth/calendar.calendarlist.readonly "
                                             "https://www.googleapis.com/auth/calendar.events.readonly";
inline constexpr const char* PORTEE_MICROSOFT =
    "openid profile email offline_access https://graph.microsoft.com/Calendars.Read";

using Paires = std::vector<std::pair<std::string, std::string>>;

struct Ecouteurs {
    int v4 = -1;
    int v6 = -1; // -1 when ::1 could not be bound
    std::uint16_t port = 0;
    Ecouteurs() = default;
    Ecouteurs(Ecouteurs&& autre) noexcept;
    Ecouteurs& operator=(Ecouteurs&&) = delete;
    ~Ecouteurs();
};

std::expected<Ecouteurs, std::string> agenda_ecouter_boucle();
std::expected<std::string, std::string> agenda_texte_hasard(std::size_t n);
std::string agenda_defi_pkce(std::string_view verificateur);
// The query pairs of the right redirect, or "annulee" / "delai". Closes the listeners.
std::expected<Paires, std::string> agenda_attendre_retour(Ecouteurs ecouteurs, const std::string& etat_attendu,
                                                         const DrapeauAnnulation& annule,
                                                         std::chrono::seconds delai = std::chrono::seconds(300));
Paires decoder_formulaire(std::string_view requete);
std::optional<std::string> agenda_valeur_parametre(const Paires& paires, std::string_view cle);
bool agenda_portees_accordees(std::string_view requises, std::string_view accordees);
std::optional<nlohmann::json> agenda_charge_id_token(std::string_view jeton);
std::optional<std::string> agenda_premiere_revendication(const nlohmann::json& valeur,
                                                         const std::vector<std::string>& cles);
std::expected<void, std::string> agenda_lire_jetons(Compte& compte, const nlohmann::json& reponse,
                                                    std::uint64_t maintenant);

// Opens an address in the user's default browser.
using OuvrirNavigateur = std::function<std::expected<void, std::string>(const std::string&)>;

// The view of the connected account, or an error code.
std::expected<nlohmann::json, std::string> agenda_connecter(EtatAgenda& etat, const std::string& utilisateur,
                                                            const std::string& fournisseur,
                                                            const OuvrirNavigateur& ouvrir);
std::expected<void, std::string> agenda_annuler(EtatAgenda& etat);

} // namespace zizuze::agenda
