// JSON over the own HTTPS client, and the two small readers of a transcription answer.
#pragma once

#include "internet/internet.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::internet {

// Parses a body received from the network; the error is the reader's description. The
// reader itself does not recurse, but copying or writing out the value does, so nesting
// deeper than 64 arrays and objects (far beyond any answer of the services we call) is
// refused before parsing with "trop de niveaux d'imbrication".
std::expected<nlohmann::json, std::string> internet_analyser_json(std::string_view corps);

// GET with "application/json", an 8 MiB cap and no Authorization; only status 200 succeeds.
std::expected<nlohmann::json, std::string> internet_get_json(std::string_view adresse);

// A transcription answer that is not JSON becomes "réponse de Whisper illisible".
std::expected<nlohmann::json, std::string> dicter_reponse_illisible(std::expected<nlohmann::json, std::string> analyse);

// The text already found, else the string "texte" of the answer object, else none.
std::optional<std::string> dicter_champ_texte(std::optional<std::string> deja, const nlohmann::json& reponse);

} // namespace zizuze::internet
