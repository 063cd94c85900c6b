// zizuze-sas: the companion program shipped beside brenza-desktop. It has no work
// to do on this system; it only makes sure that a start with closed standard
// streams or a closed pipe cannot make it fail, and ends with status 0.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

int main()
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
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}
