// What the set-up hook does for the archive windows: the child-account flag read back from
// "archives.json", and the sweep of the work folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "archives/etat.hpp"
#include "archives_coeur/journal_extraction.hpp"

namespace zizuze::cadre {
class Application;
}

namespace zizuze::archives {

// Sets `enfant` from {"enfant": bool}; a file that holds other JSON sets false; a missing
// file or one that is not JSON leaves the flag as it is.
void charger_compte_enfant(Archives& archives);

// Removes the entries of "apercus", "glisser" and "recus" modified more than a day ago
// (links removed as links, never followed), and what extractions that did not finish left:
// those are given back, each once.
std::vector<ExtractionCoupee> archives_nettoyer_dossiers();

// The sweep, and each extraction that did not finish told to the user (a notification naming
// the archive, the folder and how many files were kept) and in the journal. Run by every
// start of the program, the first and the later ones the first hands over.
void archives_nettoyer_et_dire(const cadre::Application& appli);

// The notification's title and text for one extraction that did not finish, in a language of
// the program ("fr", "en", "es", "de", "it"; English for any other).
std::string titre_extraction_coupee(std::string_view langue);
std::string texte_extraction_coupee(const ExtractionCoupee& c, std::string_view langue);

// The sweep of one folder, at the given moment (tests).
void nettoyer_dossier_travail(const std::filesystem::path& dossier,
                              std::chrono::system_clock::time_point maintenant);

} // namespace zizuze::archives
