// Names of the image windows' files: the name of an edited copy beside its picture, and the
// digit-aware order in which a folder's pictures are stepped through.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zizuze::image {

// The word put in a copy's name: letters, digits, space, "-" and "×", at most 24, trimmed;
// "modifiée" when nothing is left.
std::string suffixe_de_copie(std::string_view brut);

// The first free "{base} ({suffixe}).{ext}", "{base} ({suffixe} 2).{ext}"... (up to 999),
// base being the stem without an earlier " ({suffixe}...)"; "aucun nom libre" otherwise.
std::expected<std::filesystem::path, std::string> nom_de_copie(const std::filesystem::path& fichier,
                                                               std::string_view suffixe, std::string_view extension);

// Whether a's last component comes strictly before b's: lower-cased, digit runs compared
// as numbers (fewer leading zeros first on a tie).
bool ordre_naturel(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace zizuze::image
