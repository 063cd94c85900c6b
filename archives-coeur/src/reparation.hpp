// Repair of a damaged zip: every local header found by scanning the whole file is read
// back, checked against its CRC-32 and written into a new, well-formed archive.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

struct RapportReparation {
    std::vector<std::string> perdus;  // encrypted entries and failed copies, in file order
    std::optional<std::filesystem::path> sortie;
    std::uint64_t sauves = 0;
    std::uint64_t total = 0;
    std::uint64_t chiffres = 0;
};

// Writes the rebuilt archive at `sortie` (replacing what is there) through a hidden
// temporary file beside it.
std::expected<RapportReparation, ErreurArchive>
reparer_zip(const std::filesystem::path& chemin, const std::filesystem::path& sortie, ControleTache& controle);

// The CRC of a data descriptor read right after an entry's data (signature optional).
ResultatEs<std::uint32_t> lire_crc_descripteur(Lecteur& lecteur);

// {"chiffres", "perdus", "sauves", "sortie", "total"}.
nlohmann::json rapport_reparation_json(const RapportReparation& rapport);

} // namespace zizuze::archives
