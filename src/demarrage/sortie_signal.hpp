// The end of the program asked from outside: SIGTERM (what a desktop session sends at
// logout), SIGINT and SIGHUP. The first runs the same ordered clean-up as the menu's quit,
// without the page questions nobody can answer then: unsaved documents keep their drafts
// as they do before an update restart. A second one during that clean-up ends at once.
#pragma once

#include <chrono>

#include "cadre/application.hpp"

namespace zizuze::demarrage {

// Blocks the three signals in the calling thread, so that every thread started after it
// leaves them to the watcher. Call it first, before any thread exists.
void bloquer_signaux_de_sortie();

// Starts the thread that waits for them; a failure to start is written on standard error.
void surveiller_signaux_de_sortie(const cadre::Application& appli);

// The document pages whose last state said "modified" keep a draft (they are asked as for
// an update restart and waited for at most `delai`), then the application quits.
void quitter_sans_question(const cadre::Application& appli,
                           std::chrono::milliseconds delai = std::chrono::seconds(8));

} // namespace zizuze::demarrage
