// Plugs the relay loop into the server's start: the thread "musique-relais" runs it with
// a configuration made from the running server (ticket key, the PC's account, installation).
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

void brancher_relais();

} // namespace zizuze::relais
