// The user's corrections of the saga grouping (names, orders, films taken out, attached or put
// back, merges, grouping): checked, applied to the settings, saved, and the catalogue rebuilt.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zizuze::mediatheque {

inline constexpr std::size_t RATTACHES_MAX = 20000;
inline constexpr std::size_t ORDRE_SAGA_MAX = 200;
inline constexpr std::size_t NOM_SAGA_MAX = 80;

// "m:" and 16 hex digits from the name and the instant: a new saga of the user's own.
std::string saga_cle_utilisateur(std::string_view nom, std::uint64_t maintenant_ms);

// Applies one action of the page ("ordre", "renommer", "separer", "reintegrer", "rattacher",
// "fusionner", "defusionner", "regrouper"); a refused one leaves the settings unchanged.
// Errors: "saga invalide", "film invalide", "nom de saga vide", "action inconnue".
std::expected<void, std::string> saga_modifier(ReglageSagas& sagas, const nlohmann::json& corps,
                                               std::uint64_t maintenant_ms);

// The whole command under one hold of the library lock, with the save and the rebuild; the
// sagas view on success.
std::expected<nlohmann::json, std::string> regler_saga(ContexteMediatheque& contexte, const nlohmann::json& corps,
                                                       const std::string& nom_pc);

} // namespace zizuze::mediatheque
