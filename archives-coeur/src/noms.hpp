// Names on disk: where an extraction goes, archive names without their extensions, and free
// names beside taken ones. Nothing here creates anything; it only tests for existence.
#pragma once

#include "archives_coeur/modele.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::archives {

std::string retirer_extensions_archive(std::string_view nom);
std::optional<std::string> suffixe_part(std::string_view texte);
std::filesystem::path chemin_libre(const std::filesystem::path& dossier, std::string_view nom,
                                   bool dossier_nom);
std::filesystem::path choisir_destination_ici(const ListeArchive& liste,
                                              const std::filesystem::path& parent,
                                              const Selection& selection);
std::filesystem::path dossier_destination_nomme(const std::filesystem::path& archive,
                                                const std::filesystem::path& choisi);
// The last component of an entry name ("" when none); trailing "/" ignored.
std::string dernier_composant(std::string_view nom);

} // namespace zizuze::archives
