// The main window "main" as the other windows reach it: bring it forward, send it to a site
// page, tell its page whether it is in front. Its building (on the site, with its status-bar
// icon) and its return once a quit choice closed it belong to start-up and to the documents:
// they reach this module through the hooks the application fills at start.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::fenetre_principale {

inline constexpr const char* LABEL_PRINCIPALE = "main";
inline constexpr const char* ID_ICONE_BARRE = "brenza";

// Shows, un-minimises and focuses the main window. Never fails.
void montrer_principale(const cadre::Application& appli);

// The main window goes to the path, query and fragment of the address, then comes forward;
// a main window given up in documents mode is recreated there.
void aller_dans_principale(const cadre::Application& appli, const std::string& adresse);

// Script that dispatches the cancelable "zizuze:aller" and, when not cancelled, goes there.
std::string script_aller(std::string_view cible);

// Tells the window's page whether its window is in front.
void signaler_fenetre_devant(const cadre::Fenetre& fenetre, bool devant);

// What start-up and the documents lend this module (cadre/interfaces.hpp).
struct Crochets {
    // Required. Builds "main" on the address; hidden when !visible.
    std::function<std::expected<cadre::Fenetre, std::string>(const cadre::Application&, const std::string&, bool)>
        creer;
    // Required. Builds the status-bar icon "brenza" with its menu.
    std::function<std::expected<void, std::string>(const cadre::Application&)> creer_icone;
    // Optional. A main window given up by a quit choice comes back (on the target's path when
    // given); false when it was not given up. Default (empty): never given up, false.
    std::function<bool(const cadre::Application&, std::optional<std::string>)> rouvrir;
};
void installer_crochets(Crochets crochets);

// The main window and the status-bar icon as start-up builds them; an error when start-up
// lent no builder.
std::expected<cadre::Fenetre, std::string> creer_principale(const cadre::Application& appli,
                                                            const std::string& adresse, bool visible);
std::expected<void, std::string> creer_icone_barre(const cadre::Application& appli);

} // namespace zizuze::fenetre_principale
