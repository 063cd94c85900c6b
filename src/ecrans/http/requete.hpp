// A request head as the local server reads it: request line, decoded path and query,
// headers. Kept free of sockets and TLS so that it can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::ecrans {

inline constexpr std::size_t ENTETES_MAX = 64;

struct RequeteLue {
    std::string methode;                                  // upper-case letters only
    std::string chemin;                                   // percent-decoded, without the query
    std::map<std::string, std::string> parametres;        // decoded; a repeated key keeps its last value
    std::vector<std::pair<std::string, std::string>> entetes; // lower-case names, trimmed values

    // First header of that lower-case name.
    std::optional<std::string_view> entete(std::string_view nom) const;
    std::optional<std::string_view> parametre(std::string_view nom) const;
};

// Parses the head (request line and header lines separated by CR LF, without the final
// empty line). On failure gives the status to answer: 400, 431 or 505.
std::expected<RequeteLue, std::uint16_t> lire_requete(std::string_view tete);
// The same into a request already used, whose strings keep their room (a kept-alive
// connection parses each of its requests into one). On failure its content is unspecified.
std::expected<void, std::uint16_t> lire_requete_dans(std::string_view tete, RequeteLue& requete);

// Percent and plus decoding of paths and query parts; the result must be UTF-8.
std::optional<std::string> decoder_formulaire(std::string_view octets);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool utf8_valide(std::string_view octets);

} // namespace zizuze::ecrans
