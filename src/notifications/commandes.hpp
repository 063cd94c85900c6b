// The messaging pages' native notification commands. Such notifications exist in the
// Windows build only; here three commands refuse and notif_fenetre_devant does nothing.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cadre/ipc.hpp"

namespace zizuze::notifications {

inline constexpr const char* ERREUR_WINDOWS_SEULEMENT = "notifications natives : Windows seulement";

struct NotificationNative {
    std::string titre;
    std::string corps;
    std::optional<std::string> conversation_id;
    std::optional<std::string> message_id;
    std::optional<bool> son;
};

// Prepares a notification for the system; always refused on this platform.
std::expected<void, std::string> notif_preparer(const NotificationNative& n);

void notif_afficher(cadre::Appel& appel);
void notif_retirer(cadre::Appel& appel);
void notif_groupes_affiches(cadre::Appel& appel);
void notif_fenetre_devant(cadre::Appel& appel);

} // namespace zizuze::notifications
