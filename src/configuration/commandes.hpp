// The 283 IPC commands of the application, by name, with their mode and owning subsystem.
// The permission manifest and the command table are both checked against this list.
#pragma once

#include <span>
#include <string_view>

#include "cadre/aiguillage.hpp"

namespace zizuze::configuration {

struct CommandeIpc {
    std::string_view nom;
    cadre::Mode mode;
    int proprietaire; // subsystem whose module holds the handler
};

// In byte order of the names.
std::span<const CommandeIpc> commandes_ipc();

} // namespace zizuze::configuration
