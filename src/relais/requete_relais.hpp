// One request that a phone away from home sends through a relay tunnel: TLS inside the
// tunnel, the gate with the relay's stricter rules, the same routes as on the local network.
#pragma once

#include <memory>
#include <string>

#include "ecrans/contexte.hpp"
#include "ecrans/garde.hpp"
#include "relais/tunnel.hpp"

namespace zizuze::relais {

// fd00::/8-style address standing for one account: 0xFD, "Quiva", then the first 10 bytes of
// SHA-256("zizuze-relais-client|" + lower-cased id).
ecrans::AdressePair adresse_client_relais(std::string_view client);

// Serves exactly one request and closes the tunnel.
void traiter_requete_relais(std::shared_ptr<ecrans::ContexteServeur> contexte, Tunnel tunnel, const std::string& client);

} // namespace zizuze::relais
