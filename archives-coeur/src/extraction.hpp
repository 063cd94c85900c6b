// Defensive extraction of selected entries to disk: safe names or refusals, folders checked
// to lie inside the destination, files written under a hidden exclusive temporary name and
// moved over the final name only when complete and flushed, conflicts, free space, bombs.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/modele.hpp"
#include "archives_coeur/base/temporaire.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::archives {

enum class PolitiqueConflit : std::uint8_t { Renommer = 0, Remplacer = 1, Ignorer = 2 };
// "remplacer" → Remplacer, "ignorer" → Ignorer, anything else → Renommer.
PolitiqueConflit lire_conflit(const std::optional<std::string>& texte);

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
    // Files are flushed to the device in groups (one syncfs per file system) before their
    // rename; the group closes at this many files, 1 GiB, or once the group in flight is done
    // and it is 200 ms old. A killed extraction leaves the finished files of at most two groups
    // under hidden names, and the record names them for the next start to publish.
    std::size_t groupe_fichiers = 16384;
    // Folder where the extraction keeps its record while it runs (none: no record).
    std::optional<std::filesystem::path> journal;
};

struct RapportExtraction {
    std::vector<std::pair<std::string, std::string>> bloques;  // (entry path, risk tag)
    std::vector<std::pair<std::string, std::string>> erreurs;  // (entry path, error code)
    std::vector<std::string> executables;
    std::optional<std::filesystem::path> premier;
    std::uint64_t extraits = 0, dossiers = 0, sautes = 0, octets = 0;
};

std::expected<RapportExtraction, ErreurArchive>
extraire_selection(const ListeArchive& liste, const Selection& selection,
                   const OptionsExtraction& options, ControleTache& controle);

} // namespace zizuze::archives
