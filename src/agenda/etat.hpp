// Calendar accounts: the sign-in under way, if any.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <optional>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::agenda {

struct ConnexionEnCours {
    std::string compte;
    std::string etat; // the OAuth state parameter awaited back
};

struct EtatAgenda {
    plateforme::Verrou<std::optional<ConnexionEnCours>> connexion; // none: no sign-in under way
};

} // namespace zizuze::agenda
