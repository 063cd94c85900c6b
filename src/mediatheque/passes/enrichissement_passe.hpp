// The enrichment pass: Wikipedia plot synopses and free posters for identified titles,
// stored in the enrichment cache; the catalogue rebuild turns them into the entries' members.
#pragma once

#include "mediatheque/passes/passe_commune.hpp"

#include <string>
#include <string_view>

namespace zizuze::mediatheque {

void enrichi_completer(PasseReseau& passe);

// The plot section of an article's plain text, cleaned; empty when it has none (or less than
// 80 characters).
std::string intrigue_extraire(std::string_view article);

} // namespace zizuze::mediatheque
