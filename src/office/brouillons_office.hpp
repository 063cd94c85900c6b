// Drafts of an office window's unsaved document, kept by the application for the offline
// editor (the whole document's bytes, in "brouillons-office"): written when the page is asked
// to keep its work (a quit, an update restart), read back when the document opens again,
// erased once it is saved or closed. The answer of a read is the draft's time (u64
// little-endian, ms) and its bytes, or nothing.
#pragma once

#include <filesystem>

#include "cadre/ipc.hpp"

namespace zizuze::office {

// After a save of the file: its draft goes.
void office_brouillon_supprimer(const std::filesystem::path& fichier);

void office_brouillon_lire(cadre::Appel& appel);    // asynchronous
void office_brouillon_ecrire(cadre::Appel& appel);  // asynchronous; body: the document's bytes
void office_brouillon_effacer(cadre::Appel& appel); // synchronous

} // namespace zizuze::office
