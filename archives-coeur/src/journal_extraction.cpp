#include "archives_coeur/journal_extraction.hpp"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zizuze::archives {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view suffixe_journal = ".journal";
constexpr std::string_view suffixe_temporaire = ".zizuze-part";
constexpr std::uint64_t journal_max = 256ULL << 20;  // a record never read past this

std::string nom_au_hasard() {
    std::random_device alea;
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char t[9];
        std::snprintf(t, sizeof t, "%08x", alea());
        s += t;
    }
    return s;
}

bool temporaire_cache(const fs::path& p) {
    const std::string nom = p.filename().string();
    return nom.size() > suffixe_temporaire.size() + 1 && nom.front() == '.' && nom.ends_with(suffixe_temporaire);
}

void balayer(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > journal_max) return;
    std::string contenu(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t lu = 0;
    while (lu < contenu.size()) {
        ssize_t n = ::pread(fd, contenu.data() + lu, contenu.size() - lu, static_cast<off_t>(lu));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        lu += static_cast<std::size_t>(n);
    }
    contenu.resize(lu);
    // Records in their order; a void mark cancels the last record of its path.
    std::vector<std::pair<char, fs::path>> notes;
    std::size_t debut = 0;
    // Records end with a NUL; a last one cut short by the kill is dropped.
    for (std::size_t fin; (fin = contenu.find('\0', debut)) != std::string::npos; debut = fin + 1) {
        std::string_view r(contenu.data() + debut, fin - debut);
        if (r.size() < 2 || r[1] != '/') continue;
        fs::path p(std::string(r.substr(1)));
        if (r[0] == 'X') {
            for (auto it = notes.rbegin(); it != notes.rend(); ++it)
                if (it->first != 0 && it->second == p) {
                    it->first = 0;
                    break;
                }
        } else if (r[0] == 'T' || r[0] == 'D') {
            notes.emplace_back(r[0], std::move(p));
        }
    }
    for (const auto& [genre, p] : notes) {
        struct stat t{};
        if (genre == 'T' && temporaire_cache(p) && ::lstat(p.c_str(), &t) == 0 && S_ISREG(t.st_mode))
            ::unlink(p.c_str());
    }
    // Folders were noted parents first.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (it->first == 'D') ::rmdir(it->second.c_str());
}

} // namespace

std::unique_ptr<JournalExtraction> JournalExtraction::ouvrir(const fs::path& dossier) {
    std::error_code ec;
    fs::create_directories(dossier, ec);
    const std::string base = nom_au_hasard();
    // Written and locked under a name the sweep ignores, then given its own: the sweep never
    // finds a record that is not yet locked.
    fs::path provisoire = dossier / ("." + base);
    fs::path chemin = dossier / (base + std::string(suffixe_journal));
    int fd = ::open(provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX) != 0 || ::rename(provisoire.c_str(), chemin.c_str()) != 0) {
        ::close(fd);
        ::unlink(provisoire.c_str());
        return nullptr;
    }
    auto j = std::unique_ptr<JournalExtraction>(new JournalExtraction(fd, std::move(chemin)));
    j->ici_ = fs::current_path(ec);
    return j;
}

JournalExtraction::~JournalExtraction() {
    ::unlink(chemin_.c_str());
    ::close(fd_);
}

void JournalExtraction::noter(char genre, const fs::path& chemin) {
    const fs::path absolu = chemin.is_absolute() ? chemin : ici_ / chemin;
    std::string r;
    r.reserve(absolu.native().size() + 2);
    r.push_back(genre);
    r.append(absolu.native());
    r.push_back('\0');
    // One append per record: a kill leaves whole records and at most one cut short.
    for (std::size_t fait = 0; fait < r.size();) {
        ssize_t n = ::write(fd_, r.data() + fait, r.size() - fait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        fait += static_cast<std::size_t>(n);
    }
}

void JournalExtraction::noter_dossier(const fs::path& chemin) { noter('D', chemin); }

void JournalExtraction::noter_temporaire(const fs::path& chemin) { noter('T', chemin); }

void JournalExtraction::oublier(const fs::path& chemin) { noter('X', chemin); }

void nettoyer_journaux_extraction(const fs::path& dossier) {
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec) return;
    std::vector<fs::path> journaux;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        if (it->path().filename().string().ends_with(suffixe_journal)) journaux.push_back(it->path());
    }
    for (const auto& j : journaux) {
        int fd = ::open(j.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Held by an extraction still running: not ours to touch.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            balayer(fd);
            ::unlink(j.c_str());
        }
        ::close(fd);
    }
}

} // namespace zizuze::archives
