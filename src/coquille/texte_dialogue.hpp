// Outside words (a name, an identifier, a message) as a dialog of ours may show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zizuze::coquille {

// The first `maximum` characters that are neither controls nor format characters
// (bidirectional embeddings, overrides and isolates, marks, invisible separators; the emoji
// joiner and tags stay), so that the text cannot reorder or hide the dialog's own words. Line
// and paragraph ends become spaces (one per CR LF). Invalid sequences become U+FFFD.
std::string texte_pour_dialogue(std::string_view texte, std::size_t maximum);

} // namespace zizuze::coquille
