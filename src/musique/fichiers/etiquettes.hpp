// What the audio tag reader (TagLib) gives of one file: its audio properties and the items
// of its primary tag, read frame by frame where the library's own mapping differs from
// ours (dates, free-form gain items, the tag chosen).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::musique {

struct ElementsEtiquette {
    std::optional<std::string> titre, artiste, album, artiste_album, genre;
    std::optional<std::string> piste, pistes, disque;
    std::optional<std::string> annee, date;
    std::optional<std::string> gain_piste, gain_album, crete_piste, crete_album;
    std::optional<std::string> r128_piste, r128_album;
    std::optional<std::string> paroles;
    // Pictures in tag order; the front cover flag as the tag tells it.
    struct Image {
        bool face = false;
        std::vector<std::uint8_t> octets;
    };
    std::vector<Image> images;
};

struct ProprietesAudio {
    std::uint64_t duree_ms = 0;
    std::uint32_t debit_kbps = 0, frequence = 0, canaux = 0, bits = 0;
};

struct LectureEtiquettes {
    ProprietesAudio proprietes;
    std::optional<ElementsEtiquette> etiquette; // none when the file has no tag
};

// Opens the file with the tag reader; the error is the reader's refusal.
std::expected<LectureEtiquettes, std::string> lire_etiquettes(const std::filesystem::path& chemin, bool images);

} // namespace zizuze::musique
