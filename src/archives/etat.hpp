// Archive windows and their tasks, and the child-account flag.
// Registered by the program at start-up in this initial form; the module fills it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::archives {

struct TacheArchives; // one task of an archive window

struct Archives {
    plateforme::Verrou<std::map<std::string, std::shared_ptr<TacheArchives>>> fenetres;
    std::atomic<bool> enfant{false}; // the archive windows work for a child's account
};

} // namespace zizuze::archives
