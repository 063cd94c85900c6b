// Reading a folder opened by the guard.
#pragma once

#include <functional>

namespace zizuze::dossiers_gardes {

// Reads a directory's entries through its descriptor, "." and ".." left out; the callback
// gets the directory's descriptor and each name, and stops the reading by returning false.
// The descriptor is taken and closed; false when it could not be read as a directory.
bool lire_dossier(int fd, const std::function<bool(int, const char*)>& entree);

} // namespace zizuze::dossiers_gardes
