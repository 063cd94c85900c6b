// Test seam: the SHA-256 (lower-case hexadecimal) accepted for "hunspell.wasm" in place of
// the one pinned at build time; nullopt goes back to the pinned one.
#pragma once

#include <optional>
#include <string>

namespace zizuze::correcteur {

void correcteur_essai_empreinte_wasm(std::optional<std::string> empreinte);

} // namespace zizuze::correcteur
