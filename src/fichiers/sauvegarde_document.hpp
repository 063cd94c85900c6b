// The save of a document over a user's file, whichever window or command makes it: the safe
// write with a backup copy, then the program's icon of the document's kind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zizuze::fichiers {

// copie_de_secours into the backup folder ("copie de secours impossible : ..." without one);
// after a success, poser_icone_fichier, which never fails the save.
std::expected<void, std::string> enregistrer_document(const std::filesystem::path& cible,
                                                      std::span<const std::uint8_t> octets);

} // namespace zizuze::fichiers
