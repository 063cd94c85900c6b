// The tables the catalogue build keeps beside its JSON: from the ids a page or a phone sends
// back to the video, subtitle or picture they name. Inserting under an id replaces.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

// A subtitle readable as text: a file, or a stream of the video (`flux`: its stream index).
struct SourceSousTitre {
    std::string chemin; // virtual path
    std::optional<std::uint64_t> flux;
    bool operator==(const SourceSousTitre&) const = default;
};

// A subtitle drawn into the picture.
struct SourceIncrustation {
    enum class Sorte : std::uint8_t { flux_image = 0, flux_ass = 1, fichier_ass = 2 };
    Sorte sorte = Sorte::fichier_ass;
    std::string chemin;     // virtual path of the video, or of the file
    std::uint64_t rang = 0; // stream index (image), position among embedded subtitles (ASS)
    bool operator==(const SourceIncrustation&) const = default;
};

struct SourceImage {
    enum class Sorte : std::uint8_t { image_video, fichier_voisin, fichier_stocke };
    Sorte sorte = Sorte::fichier_stocke;
    std::string chemin; // video's virtual path, picture's virtual path, or stored file path
    double temps_s = 0; // frame of a video
    bool affiche = true; // frame cut as a poster (else a backdrop)
    bool operator==(const SourceImage&) const = default;
};

using TableMedias = std::map<std::string, std::string>;
using TableSousTitres = std::map<std::string, SourceSousTitre>;
using TableIncrustations = std::map<std::string, SourceIncrustation>;
using TableImages = std::map<std::string, SourceImage>;

struct TablesCatalogue {
    TableMedias medias;
    TableSousTitres sous_titres;
    TableIncrustations incrustations;
    TableImages images;
};

} // namespace zizuze::mediatheque
