// The document kinds put together: each kind's row registered with the document windows'
// infrastructure, and the hooks through which it and the file saving reach the modules built
// on them (the side notes' closing sequence, the PDF windows).
#pragma once

#include <expected>
#include <string>

namespace zizuze::appli {

// At start, before the kinds' openers are installed and before any window opens; a row
// refused is a start-up error. Done once: a later call gives the first one's answer.
std::expected<void, std::string> brancher_sortes_documents();

} // namespace zizuze::appli
