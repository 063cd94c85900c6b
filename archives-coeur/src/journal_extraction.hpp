// The record an extraction keeps in a work folder while it runs: the archive and the
// destination, the folders it created, the hidden temporary names it used and the names it
// gave complete files. A complete file takes its final name at once, so a killed extraction
// leaves hidden at most the file it was writing: the next sweep removes it and the folders
// left empty, and tells which extraction was cut and how many files it kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zizuze::archives {

class JournalExtraction {
public:
    // A new record in `dossier` (made when missing), held locked for the life of the object,
    // naming the archive and the destination; nothing when it cannot be written (the
    // extraction goes on without).
    static std::unique_ptr<JournalExtraction> ouvrir(const std::filesystem::path& dossier,
                                                     const std::filesystem::path& archive,
                                                     const std::filesystem::path& destination);
    ~JournalExtraction();  // the record goes: the extraction ended by itself
    JournalExtraction(const JournalExtraction&) = delete;
    JournalExtraction& operator=(const JournalExtraction&) = delete;

    // Noted before the folder or file is made, so that a kill never leaves one unrecorded.
    void noter_dossier(const std::filesystem::path& chemin);      // a folder this extraction makes
    void noter_temporaire(const std::filesystem::path& chemin);   // a hidden temporary file
    // A complete file of `taille` bytes given this name (noted just before): the next start
    // counts it kept only when it finds it there with that size.
    void noter_publie(const std::filesystem::path& chemin, std::uint64_t taille);
    // The complete hidden file `temporaire` is about to take the name `final_` (over the file
    // there when `remplacer`): the next start finishes that when it finds it still hidden.
    void noter_acheve(const std::filesystem::path& temporaire, const std::filesystem::path& final_,
                      std::uint64_t taille, bool remplacer);
    // The last note of `chemin` is void: it could not be made, it was given up, or what has
    // the name is not ours.
    void oublier(const std::filesystem::path& chemin);
    // The record outlives the object, unlocked: the extraction was cut, and the next sweep
    // tells what it kept.
    void garder() { garde_ = true; }

private:
    JournalExtraction(int fd, std::filesystem::path chemin) : fd_(fd), chemin_(std::move(chemin)) {}
    void noter(char genre, const std::filesystem::path& chemin);
    void ecrire(const std::string& note);
    std::filesystem::path absolu(const std::filesystem::path& chemin) const;
    int fd_;
    std::filesystem::path chemin_;
    std::filesystem::path ici_;  // relative paths are noted from here
    bool garde_ = false;
};

// What the sweep found of an extraction that did not end by itself.
struct ExtractionCoupee {
    std::filesystem::path archive, destination;  // empty in a record of an older version
    std::uint64_t gardes = 0;   // files found under their final name, of their size
    std::uint64_t retires = 0;  // unfinished files removed
    // Files found under their final name without their size (a power cut before their data
    // reached the disk): not kept, and left for the user to see.
    std::uint64_t abimes = 0;
};

// Goes through the records of `dossier` that no running extraction holds: removes the hidden
// ".zizuze-part" files they name that are still there (a complete file noted by an older
// version, still of its size, takes its name instead), then the folders they name that are
// empty, deepest first, then the record. One result per record swept.
std::vector<ExtractionCoupee> nettoyer_journaux_extraction(const std::filesystem::path& dossier);

} // namespace zizuze::archives
