// The media library's context as the LAN server keeps it: made at the server's first need, on
// its data folder, with what the program puts in (the phones' conversions, the page callback).
#pragma once

#include <functional>

namespace zizuze::mediatheque {

struct ContexteMediatheque;

// Fills the server's hook that makes the context; `preparer` runs on each new one. Called
// once at start-up, before the server first needs it.
void installer_contexte_ecrans(std::function<void(ContexteMediatheque&)> preparer = {});

} // namespace zizuze::mediatheque
