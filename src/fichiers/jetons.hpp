// Tokens that name local files for pages: a page never sends a path back, only the token it
// was given, and only the window it was given to can use it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::fichiers {

// A fresh token (32 hexadecimal digits) registered for the path and its owner. When the
// table cannot be used (state missing, lock poisoned) the token is still given, unregistered.
std::string fichiers_donner_jeton(const cadre::Application& appli, const std::filesystem::path& chemin,
                                  std::string_view proprietaire);

// The path behind a token, for its owner only; the entry stays for later uses.
std::optional<std::filesystem::path> fichiers_chemin_du_jeton(const cadre::Application& appli,
                                                              std::string_view jeton, std::string_view label);

// A PDF window went: every token it owned goes with it.
void fichiers_oublier_jetons(const cadre::Application& appli, std::string_view proprietaire);

} // namespace zizuze::fichiers
