// The end of the desktop session, told over D-Bus: logind's PrepareForShutdown on the system
// bus (with a delay inhibitor, so that the quit has time to run) and the session manager's
// QueryEndSession / EndSession / Stop for a registered client. Each takes the quit of a
// first signal.
#pragma once

namespace zizuze::demarrage {

// Starts the thread "fin-de-session" with its own D-Bus main context; a bus that is missing
// only leaves that source out.
void guetter_fin_de_session();

// Stops that thread and joins it.
void finir_guet_fin_de_session();

} // namespace zizuze::demarrage
