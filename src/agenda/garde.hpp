// The address guard of the links fetched on a user's behalf: nothing on the computer itself
// or on the local network.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

namespace zizuze::agenda {

// True for an address that is not public unicast (IPv4, IPv6, and the IPv4 carried by
// mapped, 6to4 and NAT64 addresses).
bool adresse_privee(const sockaddr* adresse);
// The same for a textual IP address; none when the text is not one.
std::optional<bool> ip_privee(std::string_view texte);

// The host as the URL parser writes it (IPv6 between brackets): true when missing, local or
// private.
bool hote_prive(std::string_view hote);

// The redirect rule of the guarded client: follow only while fewer than `limite` addresses
// were visited, towards https and a host that is not private.
bool redirection_permise(std::size_t limite, const std::vector<std::string>& visitees, const std::string& cible);

// The public addresses of a host name, in the resolver's order ("adresse privée refusée"
// when none is left, or the resolver's error).
std::expected<std::vector<std::string>, std::string> resoudre_public(const std::string& hote);

} // namespace zizuze::agenda
