#include "archives_coeur/journal_extraction.hpp"
#include "archives_coeur/noms.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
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

// A record of the file: what it is, and for a complete temporary file where it goes.
struct Note {
    char genre = 0;  // 'D' folder, 'T' temporary file, 'A' complete temporary file, 'F' complete file, 0 void
    fs::path chemin, final_;
    std::uint64_t taille = 0;
    bool remplacer = false;
};

// Gives a complete temporary file its final name: over the old file when it replaces one,
// else under the first free name. The name it took, if any.
std::optional<fs::path> publier(const Note& n) {
    if (n.remplacer) {
        if (::rename(n.chemin.c_str(), n.final_.c_str()) == 0) return n.final_;
        ::unlink(n.chemin.c_str());
        return std::nullopt;
    }
    fs::path final_ = n.final_;
    for (int essai = 0; essai < 4; ++essai) {
        if (::renameat2(AT_FDCWD, n.chemin.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) return final_;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag (FUSE ones): a look-up just before the rename
            // keeps what has the name, as the extraction itself does there.
            struct stat st{};
            if (::lstat(final_.c_str(), &st) != 0 && errno == ENOENT) {
                if (::rename(n.chemin.c_str(), final_.c_str()) == 0) return final_;
                break;
            }
        } else if (errno != EEXIST) {
            break;
        }
        final_ = chemin_libre(final_.parent_path(), final_.filename().string(), false);
    }
    ::unlink(n.chemin.c_str());
    return std::nullopt;
}

ExtractionCoupee balayer(int fd) {
    ExtractionCoupee coupee;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > journal_max) return coupee;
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
    std::vector<Note> notes;
    std::unordered_map<std::string, std::size_t> derniere;  // each path's last record
    auto oublier = [&](const fs::path& p) {
        auto it = derniere.find(p.native());
        if (it != derniere.end()) notes[it->second].genre = 0;
    };
    std::vector<std::string_view> enregistrements;
    // Records end with a NUL; a last one cut short by the kill is dropped.
    for (std::size_t debut = 0, fin; (fin = contenu.find('\0', debut)) != std::string::npos; debut = fin + 1)
        enregistrements.emplace_back(contenu.data() + debut, fin - debut);
    // "<size>/path" after the note's letter.
    auto taille_et_chemin = [](std::string_view r, std::uint64_t& taille) -> std::optional<fs::path> {
        auto [p, ec] = std::from_chars(r.data() + 1, r.data() + r.size(), taille);
        if (ec != std::errc() || p == r.data() + r.size() || *p != '/') return std::nullopt;
        return fs::path(std::string(p, r.data() + r.size()));
    };
    for (std::size_t k = 0; k < enregistrements.size(); ++k) {
        std::string_view r = enregistrements[k];
        if (r.size() < 2) continue;
        if (r[0] == 'A') {
            // A complete file: "A<size>/temporary" followed by "F/final" or "R/final" (written
            // as one). Noted again for each name it tries: the last one holds.
            std::uint64_t taille = 0;
            auto temporaire = taille_et_chemin(r, taille);
            if (!temporaire || k + 1 == enregistrements.size()) continue;
            std::string_view suite = enregistrements[k + 1];
            if (suite.size() < 2 || (suite[0] != 'F' && suite[0] != 'R') || suite[1] != '/') continue;
            ++k;
            auto it = derniere.find(temporaire->native());
            if (it == derniere.end() || (notes[it->second].genre != 'T' && notes[it->second].genre != 'A')) continue;
            Note& n = notes[it->second];
            n.genre = 'A';
            n.final_ = fs::path(std::string(suite.substr(1)));
            n.taille = taille;
            n.remplacer = suite[0] == 'R';
            continue;
        }
        if (r[0] == 'G') {
            Note n;
            auto p = taille_et_chemin(r, n.taille);
            if (!p) continue;
            n.genre = 'G';
            n.chemin = std::move(*p);
            derniere[n.chemin.native()] = notes.size();
            notes.push_back(std::move(n));
            continue;
        }
        if (r[1] != '/') continue;
        fs::path p(std::string(r.substr(1)));
        if (r[0] == 'X') {
            oublier(p);
        } else if (r[0] == 'S') {
            coupee.archive = std::move(p);
        } else if (r[0] == 'O') {
            coupee.destination = std::move(p);
        } else if (r[0] == 'T' || r[0] == 'D' || r[0] == 'F') {
            derniere[p.native()] = notes.size();
            Note n;
            n.genre = r[0];
            n.chemin = std::move(p);
            notes.push_back(std::move(n));
        }
    }
    auto cache_a_nous = [](const Note& n, struct stat& t) {
        return temporaire_cache(n.chemin) && ::lstat(n.chemin.c_str(), &t) == 0 && S_ISREG(t.st_mode);
    };
    // A file under its final name counts by what is there: of its size, kept; of another, cut
    // short by a power cut; none (cut before it took the name), nothing.
    auto compter_final = [&](const fs::path& final_, std::uint64_t taille) {
        struct stat t{};
        if (::lstat(final_.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return;
        if (static_cast<std::uint64_t>(t.st_size) == taille) ++coupee.gardes;
        else ++coupee.abimes;
    };
    // A temporary name noted again later was given up or published before it was reused;
    // only its last note may still name a hidden file.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        if (n.genre == 0 || n.genre == 'D') continue;
        if (n.genre == 'F') {  // an older version's file made under its final name
            ++coupee.gardes;
            continue;
        }
        if (n.genre == 'G') {
            if (derniere[n.chemin.native()] == i) compter_final(n.chemin, n.taille);
            continue;
        }
        struct stat t{};
        const bool dernier = derniere[n.chemin.native()] == i;
        if (!dernier || !cache_a_nous(n, t)) {
            // Gone, or its name used again later: published when it was noted complete; else
            // never made (cut between its note and its making) or given up.
            if (n.genre == 'A') compter_final(n.final_, n.taille);
            continue;
        }
        if (n.genre == 'A' && static_cast<std::uint64_t>(t.st_size) == n.taille) {
            if (auto publie = publier(n)) compter_final(*publie, n.taille);
            else ++coupee.retires;
            continue;
        }
        ::unlink(n.chemin.c_str());
        ++coupee.retires;
    }
    // Folders were noted parents first.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (it->genre == 'D') ::rmdir(it->chemin.c_str());
    return coupee;
}

} // namespace

std::unique_ptr<JournalExtraction> JournalExtraction::ouvrir(const fs::path& dossier, const fs::path& archive,
                                                             const fs::path& destination) {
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
    j->noter('S', archive);
    j->noter('O', destination);
    return j;
}

JournalExtraction::~JournalExtraction() {
    if (!garde_) ::unlink(chemin_.c_str());
    ::close(fd_);
}

fs::path JournalExtraction::absolu(const fs::path& chemin) const { return chemin.is_absolute() ? chemin : ici_ / chemin; }

void JournalExtraction::noter(char genre, const fs::path& chemin) {
    std::string note(1, genre);
    note.append(absolu(chemin).native());
    note.push_back('\0');
    ecrire(note);
}

void JournalExtraction::ecrire(const std::string& note) {
    // One append per note: a kill leaves whole notes and at most one cut short, in the order
    // they were taken.
    for (std::size_t fait = 0; fait < note.size();) {
        ssize_t n = ::write(fd_, note.data() + fait, note.size() - fait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        fait += static_cast<std::size_t>(n);
    }
}

void JournalExtraction::noter_dossier(const fs::path& chemin) { noter('D', chemin); }

void JournalExtraction::noter_temporaire(const fs::path& chemin) { noter('T', chemin); }

void JournalExtraction::noter_publie(const fs::path& chemin, std::uint64_t taille) {
    std::string note = "G" + std::to_string(taille);
    note.append(absolu(chemin).native());
    note.push_back('\0');
    ecrire(note);
}

void JournalExtraction::noter_acheve(const fs::path& temporaire, const fs::path& final_, std::uint64_t taille,
                                     bool remplacer) {
    std::string note = "A" + std::to_string(taille);
    note.append(absolu(temporaire).native());
    note.push_back('\0');
    note.push_back(remplacer ? 'R' : 'F');
    note.append(absolu(final_).native());
    note.push_back('\0');
    ecrire(note);
}

void JournalExtraction::oublier(const fs::path& chemin) { noter('X', chemin); }

std::vector<ExtractionCoupee> nettoyer_journaux_extraction(const fs::path& dossier) {
    std::vector<ExtractionCoupee> coupees;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec) return coupees;
    std::vector<fs::path> journaux;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return coupees;
        if (it->path().filename().string().ends_with(suffixe_journal)) journaux.push_back(it->path());
    }
    for (const auto& j : journaux) {
        int fd = ::open(j.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Held by an extraction still running: not ours to touch. Gone once locked: another
        // sweep had it first.
        struct stat st{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            coupees.push_back(balayer(fd));
            ::unlink(j.c_str());
        }
        ::close(fd);
    }
    return coupees;
}

} // namespace zizuze::archives
