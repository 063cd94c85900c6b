// Run events: the end of the loop, the user's quit, documents handed over by the system
// and the re-activation of the application.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::demarrage {

void traiter_evenement_execution(cadre::Application& appli, cadre::EvenementExecution& e);

// A local file address ("file:///a%20b.pdf", "file://localhost/x") as the path's bytes;
// none for any other address or for a path holding a NUL byte.
std::optional<std::string> chemin_de_l_adresse(std::string_view adresse);

} // namespace zizuze::demarrage
