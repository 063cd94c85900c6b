// The extracted files' way to the disk, beside the extraction: each finished file's writeback
// is started by a thread as soon as it is whole, and waited for a little later, so that the one
// flush at the end of the extraction is of these files only (not of every dirty page of the
// file system, other programs' included) and finds little left to write. Nothing here makes
// the extraction wait for the disk.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace zizuze::archives {

class DepartEcriture {
public:
    DepartEcriture();
    ~DepartEcriture();  // what is not finished is left to the system
    DepartEcriture(const DepartEcriture&) = delete;
    DepartEcriture& operator=(const DepartEcriture&) = delete;

    // Called once the file `fd` is whole, on the file system `appareil`: the thread starts its
    // writeback. `donne`: the thread takes `fd` and closes it (true is given back); else it
    // works on a duplicate, the caller closing `fd`. With too many files waiting, a file with
    // its final name `chemin` is opened again by it at the end; without the thread, or without
    // a name, the file is left to a flush of its whole file system. A large one then starts
    // its writeback here; false is given back.
    bool confier(int fd, dev_t appareil, bool grand, bool donne, const std::filesystem::path* chemin = nullptr);

    // Once the extraction is over: waits until every file confided is written, then commits
    // each file system's journal once (fsync of its last file, which carries every earlier
    // change where the journal commits in order). Gives back the file systems whose every
    // change lasts now; the others (a file missed the thread, a journal that does not commit
    // in order, nothing confided there) are to be flushed whole.
    std::set<dev_t> terminer();
    // Once terminer returned: the first error the disk gave back for these files, 0 if none.
    int erreur() const { return erreur_; }

private:
    struct Fichier {
        int fd;
        dev_t appareil;
    };
    void boucle();
    void attendre_le_plus_ancien();

    std::mutex verrou_;
    std::condition_variable signal_;
    std::vector<Fichier> file_;  // duplicates of the files' descriptors, waiting
    std::set<dev_t> manques_;    // file systems with a file the thread did not take
    std::vector<std::pair<std::filesystem::path, dev_t>> en_retard_;  // taken by name
    bool fin_ = false;
    std::atomic<bool> arret_{false};
    // The thread's own: files started, waited for in order, and each file system's last.
    std::deque<Fichier> partis_;
    std::map<dev_t, int> derniers_;
    std::set<dev_t> couverts_;
    int erreur_ = 0;
    std::thread fil_;
};

} // namespace zizuze::archives
