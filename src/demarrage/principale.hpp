// The main window "main": the platform's site, hidden rather than closed, the unread count
// read from the page title, and the operations that bring it forward or send it somewhere.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "coquille/fils/canal.hpp"

namespace zizuze::demarrage {

inline constexpr const char* LABEL_PRINCIPALE = "main";
inline constexpr const char* ID_ICONE_BARRE = "brenza";

// Builds "main" on the address; hidden (built invisible, hidden once more) when !visible.
std::expected<cadre::Fenetre, std::string> creer_fenetre_principale(const cadre::Application& appli,
                                                                   const std::string& adresse, bool visible);

// Shows, un-minimises and focuses the main window. Never fails.
void montrer_principale(const cadre::Application& appli);

// The main window goes to the path, query and fragment of the address, then comes forward;
// a main window given up in documents mode is recreated there.
void aller_dans_principale(const cadre::Application& appli, const std::string& adresse);

// Script that dispatches the cancelable "zizuze:aller" and, when not cancelled, goes there.
std::string script_aller(std::string_view cible);

// Tells the window's page whether its window is in front.
void signaler_fenetre_devant(const cadre::Fenetre& fenetre, bool devant);

// Unread count at the start of a page title: "(3) x" gives 3, "(99+)" 99; else 0.
std::uint32_t compter_non_lus(std::string_view titre);

// Tooltip of the status-bar icon for a count.
std::string infobulle_non_lus(std::uint32_t nombre);

// Body of the unread-messages thread: reads titles until the channel closes.
void fil_non_lus(coquille::Recepteur<std::string> titres, cadre::Application appli);

} // namespace zizuze::demarrage
