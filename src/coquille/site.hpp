// The platform's site address and its origin.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::coquille {

// "BRENZA_URL" unchanged when set (and valid UTF-8), else the built-in site address.
std::string url_du_site();

// The built-in site address (a build setting).
std::string_view url_du_site_integree();

// The ASCII serialisation of the site address's origin; "null" for an opaque origin; the
// address unchanged when it does not parse.
std::string origine_du_site();

// The same for any address (exposed for the callers that check page origins).
std::string origine_de(std::string_view adresse);

} // namespace zizuze::coquille
