// The page command that finishes a subtitle task (window "main" only).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::mediatheque::sous_titres {

// Argument "id"; answers {"ok": true, "repliques": n} or the task's failure text.
void mediatheque_tache_finir(cadre::Appel& appel);

} // namespace zizuze::mediatheque::sous_titres
