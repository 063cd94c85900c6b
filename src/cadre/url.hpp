// The few parts of an address the framework looks at (origin checks, local pages).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::cadre {

struct AdresseAnalysee {
    std::string schema;              // lower-cased
    bool a_autorite = false;         // "//" after the scheme
    std::string hote;                // lower-cased; IPv6 kept in brackets
    std::optional<std::uint16_t> port; // absent when not given or equal to the default
    std::string chemin;              // path, as written
    std::string requete;             // after "?", without it
    std::string fragment;            // after "#", without it
    bool identifiants = false;       // user or password present
};

// None for text that is not an absolute address (no scheme, spaces or control characters,
// a port that is not a number below 65536, an unclosed IPv6 bracket).
std::optional<AdresseAnalysee> analyser_url(std::string_view texte);

// "scheme://host[:port]" of an address with a host; none otherwise.
std::optional<std::string> origine_de(const AdresseAnalysee& a);

// A path chosen in a dialog as a local path: an absolute path as it is, or a "file://"
// address of this machine, decoded; none otherwise (and for a path holding a zero byte).
std::optional<std::string> chemin_local_choisi(const std::string& choisi);

} // namespace zizuze::cadre
