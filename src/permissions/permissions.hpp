// Operating-system permissions as the pages ask for them ("micro", "camera", "ecran",
// "accessibilite"). On Linux they are what the session really allows: nothing is ever
// "to be asked", a permission is granted or refused.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::permissions {

inline constexpr const char* AUTORISE = "autorise";
inline constexpr const char* REFUSE = "refuse";

bool sorte_connue(std::string_view quoi);

// Status word of a kind: "autorise" or "refuse" ("refuse" for an unknown kind).
std::string etat_permission_mac(std::string_view quoi);

// The checks that open each command: window "main" first, then the kind.
std::expected<void, std::string> permissions_mac_verifier_demande(std::string_view label, std::string_view quoi);
std::expected<void, std::string> permissions_windows_verifier_demande(std::string_view label, std::string_view quoi);

// Session facts behind the statuses (separate so that tests can look at each).
bool x11_capture_et_injection(); // a display answers with MIT-SHM and XTEST
bool micro_disponible();         // the sound server has a default source that is no monitor
bool camera_disponible();        // a video device this user may open

// The desktop's settings program for a kind, with its arguments; none for a desktop we do
// not know (from XDG_CURRENT_DESKTOP).
std::optional<std::vector<std::string>> commande_reglages(std::string_view quoi, std::string_view bureau);

// Starts it without waiting for it; false when no program was started.
bool ouvrir_reglages(std::string_view quoi);

} // namespace zizuze::permissions
