// Opening an archive (pieces, format, listing, risk pass) and reading entries back out of it.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/modele.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

// The one entry of the reading side. An empty password counts as none.
std::expected<ListeArchive, ErreurArchive> ouvrir_archive(const std::filesystem::path& chemin,
                                                          const std::optional<std::string>& mdp = std::nullopt);

// For one extraction of every entry: a tar, compressed or not, opens without its listing
// pass (liste_differee); any other archive opens as ouvrir_archive does.
std::expected<ListeArchive, ErreurArchive> ouvrir_archive_pour_extraction(
    const std::filesystem::path& chemin, const std::optional<std::string>& mdp = std::nullopt);

// Hands every selected entry of an opened archive to the receiver, in archive order.
Resultat extraire_entrees(const ListeArchive& liste, const Selection& selection,
                          RecepteurEntrees& recepteur, ControleTache& controle);

// One entry in memory, at most `maximum` bytes.
std::expected<std::vector<std::uint8_t>, ErreurArchive>
lire_entree_en_memoire(const ListeArchive& liste, std::uint64_t index, std::uint64_t maximum,
                       ControleTache& controle);

} // namespace zizuze::archives
