#include "support/sans_fil.hpp"

#include <cerrno>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace zizuze::test {

int statut_sans_fil(const std::function<int()>& corps)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const rlimit un{1, 1};
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &un) != 0)
            ::_exit(3);
        try {
            std::thread([] {}).join();
            ::_exit(4);
        } catch (const std::system_error&) {
        }
        try {
            ::_exit(corps());
        } catch (...) {
            ::_exit(8);
        }
    }
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
}

} // namespace zizuze::test
