// The end of the program asked from outside: SIGTERM (what a desktop session sends at
// logout), SIGINT, SIGHUP and the end of the desktop session. The first runs the same ordered
// clean-up as the menu's quit, without the page questions nobody can answer then: unsaved
// documents keep their drafts as they do before an update restart. A second signal during
// that clean-up ends at once.
//
// Libraries start threads of their own, and children inherit the mask, so the signals are
// never blocked: real handlers take them in whatever thread the kernel picks and only write
// their number to a pipe, which the watcher reads.
#pragma once

#include <chrono>

#include "cadre/application.hpp"

namespace zizuze::demarrage {

// Installs the handlers, then unblocks the three signals (a signal that waited since the
// launcher blocked them is taken then). A signal ignored when the process started (nohup)
// keeps its ignore and gets no handler. Called once, by the program's pre-initialiser,
// before the libraries' own start-up (application role).
void preparer_signaux_de_sortie();

// Starts the watcher once the application is ready (its set-up done): a request that came
// earlier waits in the pipe until then. A failure to start is written on standard error.
void surveiller_signaux_de_sortie(const cadre::Application& appli);

// The end of the desktop session: the same quit as a first signal (async-signal-safe).
void demander_sortie_de_session();

// Stops the watcher and joins it: the end of `main`, after the loop.
void finir_signaux_de_sortie();

// The document pages whose last state said "modified" keep a draft (they are asked as for
// an update restart and waited for at most `delai`), then the application quits.
void quitter_sans_question(const cadre::Application& appli,
                           std::chrono::milliseconds delai = std::chrono::seconds(8));

} // namespace zizuze::demarrage
