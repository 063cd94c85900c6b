// The way back to the messaging window (the main window "main") once a quit choice has
// closed it while documents stayed open.
#pragma once

#include <optional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::documents {

// Starts the reopening thread: an existing main window goes to the site path (when given)
// and comes forward when `montrer`; a missing one is rebuilt with the status-bar icon.
// Nothing happens once the application is quitting.
void rouvrir_principale(const cadre::Application& appli, std::optional<std::string> chemin = std::nullopt,
                        bool montrer = true);

// Thread body of rouvrir_principale.
void fil_rouvrir_principale(const cadre::Application& appli, const std::optional<std::string>& chemin, bool montrer);

// The site's base address with the path ("/a?b#c") in place of its own path, query and
// fragment; none for a path that is not a plain path of the site.
std::optional<std::string> adresse_du_chemin(const std::string& base, const std::string& chemin);

} // namespace zizuze::documents
