// The watchers of the local user's own gestures during a session: XInput2 raw events of every
// device, on the hooks' thread. The program's own XTest input does not count.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace zizuze::controle {

// Starts the hooks' thread unless it runs (early, so that it is ready when asked for).
void lancer_crochets();

// Starts the hooks' thread if needed, waits for its loop and has the mouse and keyboard
// watchers installed there (each once for the life of the process), until `limite`: the
// reason when they are not in place by then.
std::expected<void, std::string> armer_crochets(std::chrono::steady_clock::time_point limite);

// One raw event: its type (as the session log numbers them) and whether it came from our
// own injection. Raises `reprise_locale` for a gesture of the local user during a session.
void crochet_evenement(int type, bool synthetique);

} // namespace zizuze::controle
