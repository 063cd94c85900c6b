// A phone's photo-backup index, "mon-pc-sauvegarde-{phone}.json" in the data folder: which
// photos (by the phone's key) already lie on this computer, where, with their size and digest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::mon_pc {

struct PhotoSauvee {
    std::filesystem::path chemin;
    std::uint64_t taille = 0;
    std::string sha256;
    bool operator==(const PhotoSauvee&) const = default;
};

struct IndexSauvegarde {
    std::map<std::string, PhotoSauvee> photos;
};

// "mon-pc-sauvegarde-{}.json" with the phone id's ASCII letters, digits, "-" and "_" only
// ("_" kept: two phones differing by it never share one index).
std::string nom_index_sauvegarde(std::string_view tel);

// The whole text as one index followed by white space only; none when anything is off: a
// key twice, a photo without its three keys, a value of the wrong type.
std::optional<IndexSauvegarde> lire_index_sauvegarde(std::string_view texte);

// Pretty form, two-space indent, "chemin", "taille", "sha256" in that order; a path that is
// not UTF-8 fails with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> ecrire_index_sauvegarde(const IndexSauvegarde& index);

} // namespace zizuze::mon_pc
