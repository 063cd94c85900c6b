// The one rule for a path that comes from outside (a phone, a page) and names a place inside
// a shared folder: "/" alone separates names; an empty name, "." or ".." and the NUL byte are
// refused; every other byte ("\", ":", control bytes, line breaks) belongs to a name, as it
// does on this system. The place is opened beneath the folder's own descriptor, never
// through a link.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zizuze::plateforme {

// The names of a relative path, in order; none when the path breaks the rule above. The
// empty path has no name: it is the folder itself.
std::optional<std::vector<std::string_view>> noms_sous_racine(std::string_view relatif);

// Opens what the relative path names beneath the directory `racine` (flags as for openat,
// O_CLOEXEC added): the kernel keeps the walk beneath it and refuses every link on the way
// (openat2), else the same walk one name at a time. The descriptor, or -1 with errno: EXDEV
// for a path that breaks the rule, ELOOP for a link.
int ouvrir_sous_racine(int racine, std::string_view relatif, int drapeaux);

} // namespace zizuze::plateforme
