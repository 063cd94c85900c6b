// The main window "main" as start-up builds it: the platform's site, hidden rather than
// closed, its navigation policy and the unread count read from the page title.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"
#include "coquille/fils/canal.hpp"

namespace zizuze::demarrage {

// Builds "main" on the address; hidden (built invisible, hidden once more) when !visible.
std::expected<cadre::Fenetre, std::string> creer_fenetre_principale(const cadre::Application& appli,
                                                                   const std::string& adresse, bool visible);

// Unread count at the start of a page title: "(3) x" gives 3, "(99+)" 99; else 0.
std::uint32_t compter_non_lus(std::string_view titre);

// Tooltip of the status-bar icon for a count.
std::string infobulle_non_lus(std::uint32_t nombre);

// The main window's navigation handler (true lets the navigation go on): the site's pages
// stay in (their visits counted for the offline home), the offline home's local pages too.
std::function<bool(const std::string&)> navigation_principale(cadre::Application appli, std::string hote_site);

// Body of the unread-messages thread: reads titles until the channel closes.
void fil_non_lus(coquille::Recepteur<std::string> titres, cadre::Application appli);

} // namespace zizuze::demarrage
