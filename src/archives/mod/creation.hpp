// What the creation commands compute before any dialog: the options read from the page,
// and the proposed name of the new archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::archives {

struct FormatPropose {
    std::string extension;        // "zip", "7z", "tar.gz", "tar.zst"
    std::string extension_dialogue; // last dot-separated part
    std::string filtre;           // that part in upper case
};

// The format texts the page may send; none for anything else (case counts).
std::optional<FormatPropose> format_propose(const std::string& format);

// The page's name (else the first source's, else "Archive"), cleaned, without archive
// extensions; "Archive" when nothing is left.
std::string nom_archive_propose(const nlohmann::json& options, const std::vector<std::filesystem::path>& sources);

// The chosen path with ".<extension>" appended unless it already ends so (ASCII case ignored).
std::filesystem::path chemin_avec_extension(const std::filesystem::path& choisi, const std::string& extension);

// The worker request of a creation.
nlohmann::json requete_creation(const nlohmann::json& options, const std::vector<std::filesystem::path>& sources,
                                const std::filesystem::path& sortie);

} // namespace zizuze::archives
