#include "archives_coeur/depart_ecriture.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace zizuze::archives {
namespace {

// Descriptors held at once (waiting, then started), well under the usual limit of open files;
// files waiting are woken for by batches, to keep a system call per file off the extraction's
// path.
constexpr std::size_t en_attente_max = 256, partis_max = 128, lot = 32;

void demarrer(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Until the file's data is on the disk (its writeback was started earlier: mostly done); the
// error the writing met, 0 when none.
int attendre_ecrit(int fd) {
    if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
        0)
        return 0;
    return errno == EIO || errno == ENOSPC || errno == EDQUOT ? errno : 0;
}

// Whether the ext2/3/4 file system of the block device `appareil` runs a journal: ext2 and
// ext3/ext4 made without one share its magic number, and there one file's fsync carries
// nothing of the others. The kernel lists the journals it runs by their device's name.
bool journal_ext4_actif(dev_t appareil) {
    char lien[64];
    std::snprintf(lien, sizeof lien, "/sys/dev/block/%u:%u", major(appareil), minor(appareil));
    std::error_code ec;
    const std::string nom = std::filesystem::read_symlink(lien, ec).filename().string();
    if (ec || nom.empty()) return false;
    for (auto it = std::filesystem::directory_iterator("/proc/fs/jbd2", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string journal = it->path().filename().string();
        if (journal.size() > nom.size() && journal.starts_with(nom) && journal[nom.size()] == '-') return true;
    }
    return false;
}

// A journal that commits its transactions in order: one file's fsync makes every earlier
// change of the file system last, the other files' names and sizes included.
bool journal_ordonne(int fd, dev_t appareil) {
    struct statfs sf{};
    if (::fstatfs(fd, &sf) != 0) return false;
    if (sf.f_type == XFS_SUPER_MAGIC) return true;
    return sf.f_type == EXT4_SUPER_MAGIC && journal_ext4_actif(appareil);
}

} // namespace

DepartEcriture::DepartEcriture() {
    try {
        fil_ = std::thread([this] { boucle(); });
    } catch (const std::system_error&) {
        // No thread to spare: every file system written to is flushed whole at the end.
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
    for (const auto& f : file_) ::close(f.fd);
    for (const auto& f : partis_) ::close(f.fd);
    for (const auto& [appareil, fd] : derniers_) ::close(fd);
}

bool DepartEcriture::confier(int fd, dev_t appareil, bool grand, bool donne, const std::filesystem::path* chemin) {
    bool reveil = false, pris = false;
    {
        std::lock_guard g(verrou_);
        if (fil_.joinable() && file_.size() < en_attente_max) {
            const int d = donne ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (d >= 0) {
                file_.push_back({d, appareil});
                pris = true;
                reveil = file_.size() == lot || grand;
            }
        }
        if (!pris && chemin && fil_.joinable()) en_retard_.emplace_back(*chemin, appareil);
        else if (!pris) manques_.insert(appareil);
    }
    if (reveil) signal_.notify_one();
    if (!pris && grand) demarrer(fd);
    return pris;
}

std::set<dev_t> DepartEcriture::terminer() {
    if (fil_.joinable()) {
        {
            std::lock_guard g(verrou_);
            fin_ = true;
        }
        signal_.notify_one();
        fil_.join();
    }
    std::lock_guard g(verrou_);
    std::set<dev_t> r;
    for (dev_t a : couverts_)
        if (!manques_.contains(a)) r.insert(a);
    return r;
}

// The oldest file started is waited for; it stays open while it is its file system's last.
void DepartEcriture::attendre_le_plus_ancien() {
    const Fichier f = partis_.front();
    partis_.pop_front();
    if (const int e = attendre_ecrit(f.fd); e != 0 && erreur_ == 0) erreur_ = e;
    auto [it, nouveau] = derniers_.try_emplace(f.appareil, f.fd);
    if (!nouveau) {
        ::close(it->second);
        it->second = f.fd;
    }
}

void DepartEcriture::boucle() {
    std::vector<Fichier> lus;
    std::unique_lock g(verrou_);
    for (;;) {
        signal_.wait(g, [&] { return arret_.load(std::memory_order_relaxed) || fin_ || !file_.empty(); });
        if (arret_.load(std::memory_order_relaxed)) return;  // the rest is closed by the destructor
        lus.swap(file_);
        const bool fin = fin_;
        g.unlock();
        for (std::size_t i = 0; i < lus.size(); ++i) {
            if (arret_.load(std::memory_order_relaxed)) {
                partis_.insert(partis_.end(), lus.begin() + static_cast<std::ptrdiff_t>(i), lus.end());
                return;  // closed by the destructor
            }
            const Fichier f = lus[i];
            demarrer(f.fd);
            partis_.push_back(f);
            while (partis_.size() > partis_max) attendre_le_plus_ancien();
        }
        lus.clear();
        if (fin) {
            // Nothing more comes once the extraction ended. The files that found the queue full
            // are opened again by their names, theirs only: whatever has the name now is not
            // followed if it is a link.
            std::vector<std::pair<std::filesystem::path, dev_t>> en_retard;
            {
                std::lock_guard garde(verrou_);
                en_retard.swap(en_retard_);
            }
            for (const auto& [chemin, appareil] : en_retard) {
                const int fd = ::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                struct stat st{};
                if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == appareil) {
                    demarrer(fd);
                    partis_.push_back({fd, appareil});
                    while (partis_.size() > partis_max) attendre_le_plus_ancien();
                    continue;
                }
                if (fd >= 0) ::close(fd);
                std::lock_guard garde(verrou_);
                manques_.insert(appareil);
            }
            while (!partis_.empty()) attendre_le_plus_ancien();
            for (const auto& [appareil, fd] : derniers_) {
                if (journal_ordonne(fd, appareil)) {
                    if (::fsync(fd) == 0) couverts_.insert(appareil);
                    else if ((errno == EIO || errno == ENOSPC || errno == EDQUOT) && erreur_ == 0) erreur_ = errno;
                }
                ::close(fd);
            }
            derniers_.clear();
            return;
        }
        g.lock();
    }
}

} // namespace zizuze::archives
