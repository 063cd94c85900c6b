// The process replaced by another program (exec), as a restart does, with the quit signals
// (SIGTERM, SIGINT, SIGHUP) held back across it: a quit asked while the system loads the new
// program waits for that program's handlers instead of ending it with nothing saved. The
// program started this way unblocks them once it handles them (brenza-desktop does at its
// first instant); the mask goes with the exec, a pending signal too.
#pragma once

#include <csignal>

namespace zizuze::plateforme {

// The quit signals: SIGTERM, SIGINT and SIGHUP.
sigset_t signaux_de_sortie();

// Returns only when the exec failed: its errno, the caller's mask given back.
int remplacer_processus(const char* programme, char* const argv[]);

} // namespace zizuze::plateforme
