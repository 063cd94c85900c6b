// Plugs the relay loop into the server's start: the thread "musique-relais" runs it beside a
// server that serves music, with a configuration made from it (ticket key, the PC's account,
// installation).
#pragma once

#include <optional>
#include <string>

#include "ecrans/contexte.hpp"
#include "relais/boucle.hpp"

namespace zizuze::relais {

// The relay address and a freshly signed ticket, or none while the ticket key or the PC's
// account is unknown.
std::optional<ConfigurationRelais> configuration_relais(ecrans::ContexteServeur& contexte, const std::string& adresse,
                                                        const std::string& installation);

inline constexpr const char* ADRESSE_RELAIS_DEFAUT = "wss://brenza.com/musique-relais/ws";

// The relay address: "ZIZUZE_MUSIQUE_RELAIS" when it passes the check, else the built-in one.
std::string adresse_relais();

void brancher_relais();

} // namespace zizuze::relais
