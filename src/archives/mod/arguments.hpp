// Archive requests among launch arguments: the flags "--archives-extraire-ici",
// "--archives-extraire-vers" and "--archives-compresser" followed by paths, and archive
// files named among the arguments. Compress requests that arrive within 0.7 s of the first
// one's arrival are gathered into one creation window; later ones join that window while it
// is open.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::archives {

inline constexpr std::chrono::milliseconds DELAI_COMPRESSION{700};

struct RequeteArguments {
    std::string action;  // "ici", "vers", "compresser"
    std::vector<std::filesystem::path> chemins;
};

// The first flag's action and the existing paths after it; none without both.
std::optional<RequeteArguments> archives_arguments(const std::vector<std::string>& arguments,
                                                   std::string_view dossier);

// The paths that are archive requests: the flag's paths, else the arguments (the first
// passed over) whose file name has an archive extension or is a numbered piece.
std::vector<std::string> archives_chemins_reconnus(const std::vector<std::string>& arguments,
                                                   std::string_view dossier);

// Opens the windows the arguments ask for; the number of requests handled. `arrivee`: when
// the request reached the program (now when not given).
std::uint32_t archives_traiter_arguments(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                         std::string_view dossier);
std::uint32_t archives_traiter_arguments(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                         std::string_view dossier, std::chrono::steady_clock::time_point arrivee);

// The file name is an archive's (by extension, or a numbered piece of a split archive).
bool nom_archive_reconnu(std::string_view nom);

} // namespace zizuze::archives
