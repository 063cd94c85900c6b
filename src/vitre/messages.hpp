// What the main page sends to the overlay, checked and rebuilt before any of it reaches the
// glass or banner page.
#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::vitre {

// {texte, effacer, arreter}: texts only, control and separator characters removed, cut to
// 120, 30 and 30 characters; anything else gives "".
nlohmann::json textes_bandeau(const nlohmann::json& textes);

// The message the glass page receives, or none when it must be refused ("message refusé").
std::optional<nlohmann::json> message_verifie(const nlohmann::json& message);

} // namespace zizuze::vitre
