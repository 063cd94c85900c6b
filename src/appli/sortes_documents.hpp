// The document kinds put together: each kind's description handed to the document windows'
// infrastructure, and the hooks through which it and the file saving reach the modules
// built on them (the side notes' closing sequence, the archive windows, the PDF windows).
#pragma once

namespace zizuze::appli {

// Once at start, before the kinds' openers are installed and before any window opens.
void brancher_sortes_documents();

} // namespace zizuze::appli
