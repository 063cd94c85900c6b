// The record an extraction keeps in a work folder while it runs: the folders it created, the
// hidden temporary names it used and which of them hold a complete file. A killed extraction
// leaves its record behind, and the next sweep gives the complete files their names and
// removes the rest of what it left (the file being written, folders left empty).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zizuze::archives {

class JournalExtraction {
public:
    // A new record in `dossier` (made when missing), held locked for the life of the object;
    // nothing when it cannot be written (the extraction goes on without).
    static std::unique_ptr<JournalExtraction> ouvrir(const std::filesystem::path& dossier);
    ~JournalExtraction();  // the record goes: the extraction ended by itself
    JournalExtraction(const JournalExtraction&) = delete;
    JournalExtraction& operator=(const JournalExtraction&) = delete;

    // Noted before the folder or file is made, so that a kill never leaves one unrecorded.
    void noter_dossier(const std::filesystem::path& chemin);      // a folder this extraction makes
    void noter_temporaire(const std::filesystem::path& chemin);   // a hidden temporary file
    // The temporary file is complete (`taille` bytes, closed) and is to be named `final_`,
    // over what has that name when `remplacer`. Kept back and written in one call with the
    // next note (that of the next file, most often) or by vider(): a kill in between only
    // leaves that file to the sweep as unfinished, and every name is still noted before it is
    // made.
    void noter_acheve(const std::filesystem::path& temporaire, const std::filesystem::path& final_,
                      std::uint64_t taille, bool remplacer);
    // The last note of `chemin` is void: it could not be made, or what has the name is not ours.
    void oublier(const std::filesystem::path& chemin);
    // Writes the notes kept back: before a wait (a flush) during which a kill would lose them.
    void vider();

private:
    JournalExtraction(int fd, std::filesystem::path chemin) : fd_(fd), chemin_(std::move(chemin)) {}
    void noter(char genre, const std::filesystem::path& chemin);
    std::filesystem::path absolu(const std::filesystem::path& chemin) const;
    int fd_;
    std::filesystem::path chemin_;
    std::filesystem::path ici_;  // relative paths are noted from here
    std::string en_attente_;     // notes kept back, not yet written
};

// Goes through the records of `dossier` that no running extraction holds: flushes and gives
// their final names to the temporary files noted complete that still have their size, removes
// the other temporary files they name (only hidden ".zizuze-part" files), then the folders
// they name that are empty, deepest first, then the record.
void nettoyer_journaux_extraction(const std::filesystem::path& dossier);

} // namespace zizuze::archives
