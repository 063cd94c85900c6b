// The recent documents of the offline home page: "recents-documents.json" in the
// framework's data folder, newest first, at most 20, office and text kinds only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "hors_ligne/etat.hpp"

namespace zizuze::hors_ligne {

inline constexpr std::size_t RECENTS_MAX = 20;
inline constexpr std::size_t RECENTS_VUS_MAX = 5;

struct RecentDisque {
    std::string chemin;     // as the opener gave it, invalid UTF-8 replaced
    std::uint64_t date = 0; // ms since the epoch when last remembered
    bool operator==(const RecentDisque&) const = default;
};

std::optional<std::filesystem::path> chemin_recents_documents();

// The file's list; empty for a missing, unreadable or malformed file (nothing salvaged).
std::vector<RecentDisque> hors_ligne_lire_recents();
// The same reading of a file's text.
std::vector<RecentDisque> lire_recents_texte(std::string_view texte);
// One compact array, keys "chemin" then "date".
std::string ecrire_recents_texte(const std::vector<RecentDisque>& liste);

// Called by the document windows for each document opened or saved. Never fails towards
// its caller: problems become a line on the error stream.
void hors_ligne_retenir_recent(const cadre::Application& appli, const std::filesystem::path& chemin);
void retenir_recent(HorsLigne& etat, const std::filesystem::path& chemin);

// 24 lower-case hexadecimal digits: the first 12 bytes of the SHA-256 of the text.
std::string empreinte_sha256_courte(std::string_view texte);

// What the page receives, as JSON text: at most 5 objects {id, nom, dossier, date, ext}
// (keys in that order) of documents whose file is still there, "dossier" shortened with
// "~" under the home folder.
std::string vue_recents(const std::vector<RecentDisque>& liste, const std::optional<std::filesystem::path>& maison);
std::string vue_recents();

} // namespace zizuze::hors_ligne
