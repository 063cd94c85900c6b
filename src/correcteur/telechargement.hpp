// The blocking steps behind the commands: read, remove and download one stored file. A
// download replaces the stored file only once its content passed its test and was written
// whole; after any failure the stored file is as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::correcteur {

using Octets = std::vector<std::uint8_t>;

// The bytes; none when the file was never stored.
std::expected<Octets, std::string> correcteur_lire_fichier(const std::filesystem::path& chemin);
std::expected<Octets, std::string> synonymes_lire_fichier(const std::filesystem::path& chemin);
// Success also when there is no file.
std::expected<void, std::string> correcteur_retirer_fichier(const std::filesystem::path& chemin);

std::expected<Octets, std::string> correcteur_telecharger_fichier(const std::string& adresse, std::string_view nom,
                                                                  const std::filesystem::path& chemin);
std::expected<Octets, std::string> synonymes_telecharger_fichier(const std::string& adresse,
                                                                 const std::filesystem::path& chemin);

} // namespace zizuze::correcteur
