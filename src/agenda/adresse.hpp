// Addresses as libcurl's URL parser reads and writes them back (dot segments removed,
// scheme and host in lower case, default port dropped).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zizuze::agenda {

struct Adresse {
    std::string schema;
    std::string hote;                // lower case; IPv6 between brackets; empty when none
    std::optional<std::string> port; // only when given and not the scheme's default
    bool identifiants = false;       // a user name or a password
    std::string chemin;
    std::optional<std::string> requete;
    std::optional<std::string> fragment;
    std::string texte;               // the normalised address
};

std::optional<Adresse> analyser_adresse(std::string_view texte);

// The target of a Location header against the address that answered it.
std::optional<std::string> joindre_adresse(const std::string& base, const std::string& cible);

} // namespace zizuze::agenda
