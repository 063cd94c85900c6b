// The page's copy of the user's end-to-end key, one secret-store item per site account
// (service "zizuze-e2e"). The key is an opaque text of the page.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cadre/ipc.hpp"

namespace zizuze::cle_e2e {

inline constexpr const char* SERVICE_E2E = "zizuze-e2e";
inline constexpr std::size_t TAILLE_MAX_CLE = 65536;

// Reads (no value: the stored text or none) or stores (a value: none).
std::expected<std::optional<std::string>, std::string> cle_e2e(const std::string& compte,
                                                               const std::optional<std::string>& valeur);

void cle_e2e_coffre(cadre::Appel& appel);

} // namespace zizuze::cle_e2e
