// "mon-pc-journal.jsonl": one compact JSON line per notable use of the access, appended
// with one write, trimmed to its last 2000 lines once past 600000 bytes. Best effort.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mon_pc {

inline constexpr std::size_t JOURNAL_OCTETS_MAX = 600000;
inline constexpr std::size_t JOURNAL_LIGNES_GARDEES = 2000;

// Never fails for its caller: a lost line or a skipped trim is tried again next time.
void journal_mon_pc(const std::filesystem::path& dossier_appli, std::string_view tel, std::string_view action,
                    std::string_view detail);

// The lines of a journal text (a CR before LF dropped, no empty line after the last LF).
std::vector<std::string_view> lignes_journal(std::string_view texte);

// The last n lines, each ended by a line feed.
std::string dernieres_lignes(std::string_view texte, std::size_t n);

// The last min(n, 500) lines, newest first, for the page; none for a missing, unreadable
// or non-UTF-8 journal.
std::vector<std::string> journal_recent(const std::filesystem::path& dossier_appli, std::size_t n);

} // namespace zizuze::mon_pc
