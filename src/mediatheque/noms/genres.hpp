// The fixed list of 15 genres with labels in five languages, and the words by which free
// genre texts (.nfo tags, Wikidata labels, TMDB names) are mapped onto it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// The label in "fr", "en", "es", "de" or "it" (English for any other language); nothing
// when the key is not a genre.
std::optional<std::string_view> genre_libelle(std::string_view cle, std::string_view langue);
// The genre keys whose words begin a word of the text, in table order, each once. The text
// is expected lower-cased and without accents.
std::vector<std::string_view> genres_reperer(std::string_view texte);
// The labels of the first `maximum` genres of the table (in table order, whatever the order
// of `cles`) that are among `cles`.
std::vector<std::string> genres_libelles_retenus(std::span<const std::string_view> cles, std::string_view langue,
                                                 std::size_t maximum = 4);

} // namespace zizuze::mediatheque
