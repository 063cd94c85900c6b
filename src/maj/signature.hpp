// Minisign signatures of the update archives (Ed25519, plain or BLAKE2b-512 prehashed, with
// the trusted comment covered by the global signature). Keys and signatures arrive as the
// base64 text of their minisign files.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zizuze::maj {

// Trimmed, base64-decoded (standard, padded) and UTF-8: "base64 invalide", "texte invalide".
std::expected<std::string, std::string> maj_signature_texte(std::string_view texte);

// Success only when the archive is signed by the key, its trusted comment names a file of
// exactly this version ("_<version>_" or "_<version>.") and the version is newer than the
// running one. Touches no file.
std::expected<void, std::string> maj_verifier_signature(std::string_view archive, std::string_view signature,
                                                        std::string_view cle, std::string_view version);

} // namespace zizuze::maj
