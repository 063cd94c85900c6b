// The media-library settings commands kept with the server's settings: the children summary,
// the children's folders and automatic detection, and the family-video folders.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::mediatheque {

// ---- IPC commands (window "main" only) ----
void mediatheque_resume_enfants(cadre::Appel& appel);
void mediatheque_regler_enfants(cadre::Appel& appel);
void mediatheque_regler(cadre::Appel& appel);

} // namespace zizuze::mediatheque
