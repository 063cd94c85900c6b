// Subtitle files as text, and the check that a subtitle key belongs to an id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace zizuze::mediatheque::sous_titres {

struct SousTitreLisible {
    std::string nom;       // the file's name, "sous-titres.srt" when the path has none
    std::string texte;     // UTF-8 (byte-order mark dropped) or Windows-1252 decoded
    std::size_t rang = 0;  // its place in the list it was found in
};

// The first file of the list from `debut` on, in its order, that reads as subtitle text: not
// larger than `maximum` and holding no byte 0 (a binary file). Reading them all is calling
// again from the found one's `rang` + 1.
std::optional<SousTitreLisible> sous_titres_lire_srt(const std::vector<std::filesystem::path>& chemins,
                                                     std::uint64_t maximum, std::size_t debut = 0);

// The value when the key starts with the prefix followed by a dot ("12.s3" for "12"), else
// nothing: a key equal to the prefix, or to a longer id ("123.s1"), is not the prefix's.
template <class T>
std::optional<T> prefixe_formate(std::optional<T> valeur, std::string_view cle, std::string_view prefixe)
{
    if (!valeur || !cle.starts_with(fmt::format("{}.", prefixe)))
        return std::nullopt;
    return valeur;
}

} // namespace zizuze::mediatheque::sous_titres
