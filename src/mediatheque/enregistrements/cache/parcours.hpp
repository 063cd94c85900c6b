// One walked folder of a library folder, as the work pass stores it for the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

struct FichierParcouru {
    std::string nom;
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms since the epoch

    bool operator==(const FichierParcouru&) const = default;
};

struct DossierParcouru {
    std::string chemin;  // library folder's name, "/", path below it (the name alone at the root)
    std::string relatif; // path below the library folder, empty at the root
    std::string dossier; // library folder's name
    std::vector<FichierParcouru> videos;
    std::vector<std::string> autres; // other files: subtitles, pictures, ".nfo"
    bool herite = false;

    bool operator==(const DossierParcouru&) const = default;
};

} // namespace zizuze::mediatheque
