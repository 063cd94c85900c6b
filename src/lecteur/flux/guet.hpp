// Waiting on a conversion's folder: a file created, closed after writing or renamed into it
// ends the wait at once (inotify), so a segment is handed over as soon as ffmpeg makes it;
// so does the end of the ffmpeg it follows, which makes no file. Without inotify the wait is a
// plain sleep of its whole length, and the watch is asked for again at the next wait.
// Closing an inotify instance that watched something waits for the kernel to retire its marks
// (8-16 ms): a request would pay that before its answer, so a finished wait's instance drops
// its watch (which retires it in the background) and is kept for the next wait instead.
#pragma once

#include <chrono>
#include <filesystem>
#include <sys/types.h>

namespace zizuze::lecteur {

class GuetDossier {
public:
    // Watches from now on: what happens after this is seen by the next wait.
    explicit GuetDossier(std::filesystem::path dossier);
    ~GuetDossier();
    GuetDossier(const GuetDossier&) = delete;
    GuetDossier& operator=(const GuetDossier&) = delete;

    const std::filesystem::path& dossier() const { return dossier_; }

    // Follows the child `pid` (not yet collected) from now on, in place of the one followed
    // before: its end ends a wait, once. A pid of 0 or less follows none.
    void suivre(pid_t pid);
    pid_t suivi() const { return pid_; }

    // At most `delai`, until something happened in the folder since the watch began or since
    // the last wait that saw something, or the followed child ended: true when that is what
    // ended it.
    bool attendre(std::chrono::milliseconds delai);

private:
    void guetter();

    std::filesystem::path dossier_;
    int inotify_ = -1;
    int veille_ = -1; // the folder's watch on inotify_
    bool guette_ = false;
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

} // namespace zizuze::lecteur
