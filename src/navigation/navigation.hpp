// The one navigation policy of every web view: site pages stay inside, telephone, mail and
// foreign pages go to the system's handler, everything else is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::navigation {

// The maker's domains; their subdomains count as the site too.
inline constexpr std::string_view DOMAINE_PRINCIPAL = "brenza.com";
inline constexpr std::string_view DOMAINE_APPLI = "zizuze.com";

enum class Decision : std::uint8_t { dedans = 0, dehors = 1, refusee = 2 };

bool hote_du_site(std::string_view hote, std::string_view hote_site);
Decision politique_url(std::string_view adresse, std::string_view hote_site);

// The framework's own pages: its scheme on "localhost".
bool origine_locale(std::string_view adresse);

// Hands the address to the system's default handler, only when the policy says outside.
void ouvrir_dehors(const cadre::Application& appli, const std::string& adresse, std::string_view hote_site);

// An http address of the site's own host becomes https; anything else is returned unchanged.
std::string adresse_securisee(std::string_view adresse, std::string_view hote_site);

// Handlers for the window builders (true lets the navigation go on); the main window's own
// is start-up's (it counts the offline home's visits).
std::function<bool(const std::string&)> navigation_secondaire(cadre::Application appli, std::string hote_site);
std::function<bool(const std::string&)> navigation_question();
std::function<bool(const std::string&)> navigation_pages_locales();
// New windows are always refused: site pages go to the main window, the rest outside.
std::function<void(const std::string&)> nouvelle_fenetre_site(cadre::Application appli, std::string hote_site);

} // namespace zizuze::navigation
