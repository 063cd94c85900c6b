// The subtitle files that lie beside a video with what their names say (the language words
// as two-letter codes come from caracteres/langues.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct SousTitreVoisin {
    std::string_view fichier; // refers to the caller's list
    std::optional<std::string> langue;
    bool force = false;
    bool malentendants = false;
    bool produit = false; // written by this application
    bool recale = false;
    bool operator==(const SousTitreVoisin&) const = default;
};

// The subtitles of the video named `video` (its name without extension), in list order.
std::vector<SousTitreVoisin> noms_suffixe_sous_titre(const std::vector<std::string>& fichiers, std::string_view video);

} // namespace zizuze::mediatheque
