// The calendar's HTTP requests (libcurl): token endpoints, calendar API reads and ICS
// downloads. Every failure is a short error code; nothing here writes diagnostics.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::agenda {

using Formulaire = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* AGENT_AGENDA = "ZIZUZE-PC/1.1.81";
inline constexpr std::size_t LIMITE_JETON = 1024 * 1024;
inline constexpr std::size_t LIMITE_API = 8 * 1024 * 1024;
inline constexpr std::size_t LIMITE_ICS = 10 * 1024 * 1024;
inline constexpr std::size_t REDIRECTIONS_ICS = 5;

struct ReponseApi {
    std::uint16_t statut = 0;
    std::string corps;
};

std::string corps_formulaire(const Formulaire& f);

// What a token endpoint said when it refused ("acces_expire"): the status and the OAuth error.
struct RefusJeton {
    std::uint16_t statut = 0;
    std::string erreur;
};

std::expected<nlohmann::json, std::string> poster_jeton(const std::string& adresse, const Formulaire& f,
                                                       RefusJeton* refus = nullptr);
std::expected<ReponseApi, std::string> lire_api_agenda(const std::string& adresse, const std::string& jeton,
                                                       const std::string& fournisseur);
std::expected<std::string, std::string> telecharger_ics(const std::string& adresse);

// The revocation request: waits for the answer's head, ignores every outcome.
void revoquer_jeton(const std::string& adresse, const std::string& jeton);

} // namespace zizuze::agenda
