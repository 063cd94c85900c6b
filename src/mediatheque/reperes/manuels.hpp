// Intro and credits markers set by hand for one episode or its whole season, or cleared to
// go back to the computed ones; stored in the library settings, then the catalogue rebuilt.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "mediatheque/enregistrements/cache/entree.hpp"
#include "mediatheque/enregistrements/etat.hpp"

namespace zizuze::mediatheque::reperes {

inline constexpr std::size_t REPERES_MANUELS_MAX = 20000;

struct RefusReperes {
    std::uint16_t statut;
    std::string texte;
    bool operator==(const RefusReperes&) const = default;
};

// {"ok": true, "generation": g} once saved and rebuilt. The body: "media" (32 hex digits),
// "saison", "auto", "intro" ([start, end] or null), "generique" (number or null).
std::expected<nlohmann::json, RefusReperes> reperes_enregistrer_manuels(mediatheque::ContexteMediatheque& contexte,
                                                                        const nlohmann::json& corps,
                                                                        const std::string& nom_pc);

// A full copy of the catalogue entry at this library path.
std::optional<mediatheque::Entree> reperes_entree_copier(const std::map<std::string, mediatheque::Entree>& entrees,
                                                         const std::string& chemin);

} // namespace zizuze::mediatheque::reperes
