// The download of an offered update into the folder "maj": resumed with Range after a cut,
// five attempts, refused unless its minisign signature holds, then "prete".
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "maj/contexte.hpp"

namespace zizuze::maj {

inline constexpr std::uint64_t TAILLE_MAX_ARCHIVE = 600ull * 1024 * 1024;
inline constexpr std::string_view AGENT_TELECHARGEMENT = "ZIZUZE-pelto/1.1.81";

// The client settings every update request shares: user agent, time-outs, https only, the
// trust store of SSL_CERT_FILE when set, the tests' CONNECT_TO list (kept alive by the caller).
bool client_pret();
void regler_client(void* curl, const ContexteMaj& c, void* liste_connexions, char* tampon_erreur);

// Starts the download thread when an update is offered and nothing else runs; silent otherwise.
void maj_lancer_verification(const ContexteMaj& c);
// The thread's body (the update record copied at its start).
void maj_fil_telechargement(const ContexteMaj& c, const MiseAJour& u);
// One attempt: resumes the ".partiel" file when it holds bytes.
std::expected<void, std::string> maj_tentative_telechargement(const ContexteMaj& c, const std::string& adresse,
                                                              const std::filesystem::path& partiel,
                                                              std::chrono::steady_clock::time_point& publie);

} // namespace zizuze::maj
