// What the reading commands share with their tests: the name of a received archive and
// the named-bytes answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::archives {

// The first `maximum` characters that are neither control characters nor one of "*/:<>?\|
// (the text is valid UTF-8).
std::string filtrer_nom(std::string_view texte, std::size_t maximum);

// The "x-brenza-nom" header percent-decoded, filtered (150 characters), trimmed, without
// leading dots; "archive.zip" when nothing is left.
std::string nom_recu(const std::optional<std::string>& entete);

// Name length (32 bits, little-endian), name, content.
std::vector<std::uint8_t> octets_nommes(std::string_view nom, const std::vector<std::uint8_t>& contenu);

} // namespace zizuze::archives
