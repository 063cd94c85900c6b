// Share changes sent by the owner's phone to the server, and the one lock that keeps every
// change of the shares file (phone or page) apart.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

// Held from reading "musique-partages.json" to the end of its writing.
std::mutex& verrou_partages();

// {"retirer": id} or {"partage": {...}}: success, or the status and text to answer.
std::expected<void, std::pair<std::uint16_t, std::string>> action_partage_musique(EtatPartageMusique& etat,
                                                                                  const nlohmann::json& corps);

} // namespace zizuze::musique::partage
