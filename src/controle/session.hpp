// A remote-control session: its arm (after the local user's own yes), its zone, its
// heartbeat, its moves to another screen and its one way to end.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "controle/ecrans.hpp"
#include "controle/etat.hpp"

namespace zizuze::cadre {
class Application;
}

namespace zizuze::controle {

struct Armement {
    std::optional<bool> reprise_geste;
    std::optional<std::string> garde;
    std::string origine; // the asking page, named in the confirmation
};

// True when armed (new or already); false without a zone or a window; "accessibilite" when
// the local user refuses.
std::expected<bool, std::string> armer_controle(const cadre::Application& appli, const nlohmann::json& cible,
                                                const nlohmann::json& textes, const Armement& a);

// The control windows' texts: control characters and U+2028/2029 removed, `n` kept.
std::string texte_de_cadre(const nlohmann::json& textes, const char* cle, std::size_t n);

std::optional<EcranChoisi> choisir_zone(const nlohmann::json& cible);

// A heartbeat: refreshes the session's sign of life; whether a session is armed.
bool signe_de_vie(EtatControle& etat);

// Moves the armed session to the screen of a native capture region.
bool viser(const cadre::Application& appli, const nlohmann::json& cible);

// Every end of a session goes through here; safe without a session.
void terminer_prise_en_main(const cadre::Application& appli, std::string_view raison);

// Hands the native capture the armed session's zone: a capture started during a session
// covers only it. Called once at start-up.
void brancher_zone_capture();

} // namespace zizuze::controle
