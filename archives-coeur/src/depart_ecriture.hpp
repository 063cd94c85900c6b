// Extracted files started on their way to the disk by a thread beside the extraction, so that
// the one flush at its end finds little left to write. Only a start: nothing here waits for
// the disk, and what the thread has not reached when the extraction ends is left to the flush.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zizuze::archives {

class DepartEcriture {
public:
    DepartEcriture();
    ~DepartEcriture();
    DepartEcriture(const DepartEcriture&) = delete;
    DepartEcriture& operator=(const DepartEcriture&) = delete;

    // Called just before the extraction closes `fd`, once the file is whole: the thread
    // starts the writeback of a duplicate of it. Without the thread, or with too many files
    // waiting, a large file starts its writeback here and a small one waits for the flush.
    void confier(int fd, bool grand);

private:
    void boucle();

    std::mutex verrou_;
    std::condition_variable signal_;
    std::vector<int> file_;  // duplicates of the files' descriptors, waiting
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

} // namespace zizuze::archives
