// IPC command of the keep-awake module.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::veille {

// Arguments raison (text) and actif (boolean); answers whether a window holds a reason.
void veille_bloquer(cadre::Appel& appel);

} // namespace zizuze::veille
