#include "dossiers_gardes/lecture.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstring>

namespace zizuze::dossiers_gardes {

bool lire_dossier(int fd, const std::function<bool(int, const char*)>& entree)
{
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!entree(dfd, e->d_name))
            break;
    }
    ::closedir(d);
    return true;
}

} // namespace zizuze::dossiers_gardes
