// A prepared child process: what the tool runner starts. Never a shell: the program gets
// exactly these arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::outils_media {

struct Commande {
    explicit Commande(std::filesystem::path programme_, std::vector<std::string> arguments_ = {})
        : programme(std::move(programme_)), arguments(std::move(arguments_)) {}

    // A path, or a bare name looked up on the search path.
    std::filesystem::path programme;
    std::vector<std::string> arguments;
    // Variables added to (or replacing those of) the program's own environment.
    std::vector<std::pair<std::string, std::string>> environnement;
    std::optional<std::filesystem::path> dossier; // working folder; none: ours
    bool entree_vide = true;                      // standard input /dev/null; else ours
};

} // namespace zizuze::outils_media
