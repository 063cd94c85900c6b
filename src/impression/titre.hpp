// What a print request must hold before it reaches the window: PDF bytes within bounds, and
// the job's title made from the name the page sends.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::impression {

inline constexpr std::uint64_t TAILLE_MAX_IMPRESSION = 314572800; // 300 MiB

// "PDF trop gros pour l'impression" above 300 MiB, "contenu attendu : un PDF" for fewer
// than 8 bytes or bytes that do not begin with "%PDF-".
std::expected<void, std::string> verifier_pdf_impression(std::span<const std::uint8_t> octets);

// The name header, percent-decoded: control characters dropped, "/", ":" and "\" made "_",
// at most 120 characters, trimmed; "ZIZUZE" when nothing is left.
std::string titre_impression(const std::optional<std::string>& entete_nom);

} // namespace zizuze::impression
