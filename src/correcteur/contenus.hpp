// What a downloaded file must look like before it is kept: a Hunspell word list begins with
// its word count, an affix file has a SET, TRY or SFX line, the engine is WebAssembly (and,
// when the build pins one, has that SHA-256), a synonym list is {"groupes": [...], "index": {...}}.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::correcteur {

// The first line of the first 64 KiB (lossy UTF-8, leading byte-order marks dropped),
// trimmed, is a non-empty run of digits.
bool entete_dic_valide(std::span<const std::uint8_t> octets);
// A line of the first 64 KiB (read the same way, not trimmed) begins with "SET ", "TRY " or "SFX ".
bool entete_aff_valide(std::span<const std::uint8_t> octets);
// More than 8 bytes beginning with 00 61 73 6D.
bool signature_wasm(std::span<const std::uint8_t> octets);
bool liste_synonymes_valide(std::span<const std::uint8_t> octets);

// The content test of the file `nom`: "fichier du correcteur illisible" for content that is
// not what the name says; for "hunspell.wasm" whose SHA-256 is not the one a build pinned,
// the refusal that says so.
std::expected<void, std::string> verifier_fichier_correcteur(std::string_view nom,
                                                             std::span<const std::uint8_t> octets);

} // namespace zizuze::correcteur
