// The nineteen capabilities: which windows, and which of their pages (the application's
// own, the site's), may call which commands.
#pragma once

#include <string_view>
#include <vector>

#include "cadre/acces.hpp"

namespace zizuze::configuration {

// The capabilities for a site origin ("https://host[:port]", nothing after it). The
// program uses the built-in origin; tests give a local one.
std::vector<cadre::Capacite> capacites(std::string_view origine_site);

} // namespace zizuze::configuration
