// The documents whose unsaved changes a quit could not keep (a full disk, a page that did not
// answer), told at the next start. The quit that finds them may have no byte of disk left: their
// names go into a file of fixed size made beforehand, written over in place, which needs no
// new space.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::documents {

inline constexpr const char* NOM_MODIFICATIONS_PERDUES = "modifications-perdues";
inline constexpr std::size_t TAILLE_RESERVE_PERDUES = 16384;

// Makes the reserve when it is missing or of another size (a failure is left unsaid: the quit
// tries a plain write then).
void preparer_reserve_perdues();

// Records the documents (their paths) in the reserve, written over in place and flushed; as
// many as fit. False when nothing could be recorded.
bool noter_modifications_perdues(const std::vector<std::string>& chemins);

// The documents the last quit recorded, once: the reserve is cleared in place.
std::vector<std::string> prendre_modifications_perdues();

// The notification's words in the language ("fr", "en", "de", "es", "it"): title and body.
std::pair<std::string, std::string> texte_modifications_perdues(const std::vector<std::string>& chemins,
                                                                std::string_view langue);

// At start: one notification naming the documents of the last quit (and a journal line), then
// the reserve for this run.
void dire_modifications_perdues(const cadre::Application& appli);

} // namespace zizuze::documents
