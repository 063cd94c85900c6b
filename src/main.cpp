// brenza-desktop: process entry. The application itself is assembled by the
// framework module; until it is linked here the program only sets up the process.
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// Standard streams closed by whoever started us are reopened on /dev/null, so that
// a later open() can never hand out descriptor 0, 1 or 2 to a file we write.
void reouvrir_flux_fermes()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            int nul = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (nul >= 0 && nul != fd) {
                dup2(nul, fd);
                close(nul);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    reouvrir_flux_fermes();
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == "--zizuze-archives-travail")
        return 0; // the archive worker role
    return 0;
}
