// Where the window commands put what they write by default.
#pragma once

#include <filesystem>

namespace zizuze::archives {

// The user's Downloads folder; without one, the private per-user temporary folder (never a
// fixed name in the shared one).
std::filesystem::path dossier_telechargements_ou_secours();

// Beside the archive, or in Downloads for a received copy or a path without parent.
std::filesystem::path parent_par_defaut(const std::filesystem::path& archive, bool recu);

// "<name without archive extensions> (réparé).zip", free, beside the archive (Downloads
// for a received copy).
std::filesystem::path sortie_reparation(const std::filesystem::path& archive, bool recu);

} // namespace zizuze::archives
