// When this process was started, on the steady clock (CLOCK_MONOTONIC, the same for every
// process of the machine): a launch handed over to another process can be told by when the
// user made it, however long this process took to load.
#pragma once

#include <chrono>

namespace zizuze::plateforme {

// The kernel's record of the process's start (10 ms steps); the first call's instant when
// that record cannot be read.
std::chrono::steady_clock::time_point lancement_du_processus();

} // namespace zizuze::plateforme
