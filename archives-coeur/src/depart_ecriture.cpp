#include "archives_coeur/depart_ecriture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace zizuze::archives {
namespace {

// Descriptors held at once, well under the usual limit of open files; files waiting are
// woken for by batches, to keep a system call per file off the extraction's path.
constexpr std::size_t en_attente_max = 256, lot = 32;

void demarrer(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

} // namespace

DepartEcriture::DepartEcriture() {
    try {
        fil_ = std::thread([this] { boucle(); });
    } catch (const std::system_error&) {
        // No thread to spare: large files start their writeback on the extraction's side.
    }
}

DepartEcriture::~DepartEcriture() {
    if (fil_.joinable()) {
        {
            std::lock_guard g(verrou_);
            arret_.store(true, std::memory_order_relaxed);
        }
        signal_.notify_one();
        fil_.join();
    }
    for (int fd : file_) ::close(fd);
}

void DepartEcriture::confier(int fd, bool grand) {
    if (fil_.joinable()) {
        bool reveil = false, pris = false;
        {
            std::lock_guard g(verrou_);
            if (file_.size() < en_attente_max) {
                const int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (d >= 0) {
                    file_.push_back(d);
                    pris = true;
                    reveil = file_.size() == lot || grand;
                }
            }
        }
        if (reveil) signal_.notify_one();
        if (pris) return;
    }
    if (grand) demarrer(fd);
}

void DepartEcriture::boucle() {
    std::vector<int> lus;
    std::unique_lock g(verrou_);
    for (;;) {
        signal_.wait(g, [&] { return arret_.load(std::memory_order_relaxed) || !file_.empty(); });
        if (arret_.load(std::memory_order_relaxed)) return;  // the rest is closed by the destructor
        lus.swap(file_);
        g.unlock();
        // Once the extraction is over, what is left waits for the flush: nobody waits here.
        for (int fd : lus) {
            if (!arret_.load(std::memory_order_relaxed)) demarrer(fd);
            ::close(fd);
        }
        lus.clear();
        g.lock();
    }
}

} // namespace zizuze::archives
