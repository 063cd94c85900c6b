// Defensive extraction of selected entries to disk: safe names or refusals, folders checked
// to lie inside the destination, files written without a name (or under a hidden exclusive
// temporary name) and given their final name as soon as complete, conflicts, free space, bombs.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/modele.hpp"
#include "archives_coeur/base/temporaire.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::archives {

enum class PolitiqueConflit : std::uint8_t { Renommer = 0, Remplacer = 1, Ignorer = 2 };
// "remplacer" → Remplacer, "ignorer" → Ignorer, anything else → Renommer.
PolitiqueConflit lire_conflit(const std::optional<std::string>& texte);

struct Vidage;

struct OptionsExtraction {
    std::filesystem::path destination;
    std::optional<std::string> base;  // folder of the archive whose prefix is taken off
    // Each file extracted, called on the complete file under its hidden name, before its rename.
    std::function<void(const std::filesystem::path&)> apres_extraction;
    std::uint64_t taux_max = 1000;
    std::uint64_t seuil_taux = 52428800;
    std::uint64_t plafond_octets = 21474836480ULL;
    bool reprise = false;
    bool bloquer_executables = false;
    bool accord_bombe = false;  // the user accepted a suspected bomb: no limits
    PolitiqueConflit conflit = PolitiqueConflit::Renommer;
    // Folder where the extraction keeps its record while it runs (none: no record). A killed
    // extraction leaves at most the file it was writing, hidden (when it replaces one); the
    // record lets the next start remove it and tell what was kept.
    std::optional<std::filesystem::path> journal;
    // Given by a caller that tells "done" only once the files are on the disk: whatever the
    // outcome, the flush is left there for vider (see Vidage), the record of the extraction
    // stays until it returned, and a file replacing one of the user's keeps its hidden name
    // until its data is on the disk. Without it, such a file takes its name at once.
    Vidage* vidage = nullptr;
};

class DepartEcriture;
class JournalExtraction;

// A complete file that is to replace one of the user's, under its hidden name until then.
struct Remplacement {
    std::filesystem::path temporaire, final_;
    std::uint64_t taille = 0;
};

// The files of an extraction on their way to the disk, and a folder on each file system
// written to (flushed whole where the files alone cannot be); the files that replace the
// user's once that is done, and the record that goes last.
struct Vidage {
    std::shared_ptr<DepartEcriture> fichiers;
    std::vector<std::pair<dev_t, std::filesystem::path>> volumes;
    std::vector<Remplacement> remplacements;
    std::shared_ptr<JournalExtraction> journal;
};

struct RapportExtraction {
    std::vector<std::pair<std::string, std::string>> bloques;  // (entry path, risk tag)
    std::vector<std::pair<std::string, std::string>> erreurs;  // (entry path, error code)
    std::vector<std::string> executables;
    std::optional<std::filesystem::path> premier;
    std::uint64_t extraits = 0, dossiers = 0, sautes = 0, octets = 0;
    // What makes the extracted files last a power cut: for vider, once the caller has answered.
    Vidage vidage;
};

std::expected<RapportExtraction, ErreurArchive>
extraire_selection(const ListeArchive& liste, const Selection& selection,
                   const OptionsExtraction& options, ControleTache& controle);

// What makes an extraction's files last a power cut, done once at its end rather than file by
// file: the data of its files waited for, then one commit of each file system's journal, or a
// flush of the whole file system (syncfs) where that is not enough. Then the files that replace
// the user's take their names, and that is made to last the same way; the record goes last.
// The error the disk gave back (0 when none): the user's files are then left as they were.
int vider(Vidage& vidage);

} // namespace zizuze::archives
