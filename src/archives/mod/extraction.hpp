// The worker request of an extraction from the page's options.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace zizuze::archives {

// Options of the wrong kind count as absent; "choisir" becomes "dans"; a child's account
// always leaves executables out; the archive's quarantine mark travels with it.
nlohmann::json requete_extraction(const std::filesystem::path& archive, const nlohmann::json& options,
                                  const std::filesystem::path& parent, bool enfant);

} // namespace zizuze::archives
