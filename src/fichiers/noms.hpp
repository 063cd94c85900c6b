// File names of documents that pages hand over: the allowed kinds, the name's cleaning, and
// the extension a chosen path must end with.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace zizuze::fichiers {

// A name cut to at most `maximum` characters (UTF-8), or bytes: a longer name loses the end
// of its stem and keeps its extension (a dot after the first character and at most 16
// characters after it); without such an extension the name itself is cut.
std::string raccourcir_nom(std::string_view nom, std::size_t maximum);
std::string raccourcir_nom_octets(std::string_view nom, std::size_t maximum);

// Control characters and " * / : < > ? \ | dropped, at most 150 characters kept (a longer
// name is shortened by raccourcir_nom), then white
// space trimmed, leading dots removed, trimmed, trailing dots removed, trimmed.
std::string nom_filtre(std::string_view propose);
// The same without the removal of trailing dots (the rule of proposed PDF names).
std::string nom_filtre_pdf(std::string_view propose);

// ("base.ext", "ext") with the extension lowered, when it is one of the 51 allowed kinds;
// "format non autorisé : ext" otherwise (an empty extension without a dot). An empty base
// becomes "ZIZUZE".
std::expected<std::pair<std::string, std::string>, std::string> fichiers_nom_autorise(std::string_view propose);

// The path as it is when its extension equals `extension` (ASCII case ignored), else the
// path followed by "." and the extension.
std::filesystem::path fichiers_comparer_noms(const std::filesystem::path& chemin, std::string_view extension);

} // namespace zizuze::fichiers
