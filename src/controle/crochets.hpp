// The watchers of the local user's own gestures during a session: XInput2 raw events of every
// device, on the hooks' thread. The program's own XTest input does not count.
#pragma once

#include <cstdint>

namespace zizuze::controle {

// Starts the hooks' thread once per process, waits for its loop and installs the mouse and
// keyboard watchers there (each once for the life of the process).
void armer_crochets();

// One raw event: its type (as the session log numbers them) and whether it came from our
// own injection. Raises `reprise_locale` for a gesture of the local user during a session.
void crochet_evenement(int type, bool synthetique);

} // namespace zizuze::controle
