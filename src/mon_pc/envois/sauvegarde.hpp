// The phone's photo backup: its state and destinations, its settings, the start of one
// photo's upload into "<root>/ZIZUZE/<phone>/yyyy/mm", and the index that remembers which
// photos already lie on this computer.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "mon_pc/envois/index_sauvegarde.hpp"
#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

fs::path chemin_index_sauvegarde(const MonPc& m, std::string_view tel);

// The phone's index; empty when missing, unreadable or invalid.
IndexSauvegarde index_du_telephone(const MonPc& m, std::string_view tel);

// "sauvegarde".
ResultatMonPc<nlohmann::json> etat_sauvegarde(MonPc& m, const std::string& session);
// "sauvegarde-regler".
ResultatMonPc<nlohmann::json> regler_sauvegarde(MonPc& m, const std::string& session, const nlohmann::json& demande);
// "sauver": {"existe": true}, or the upload's {"deja", "existe": false, "up"}.
ResultatMonPc<nlohmann::json> commencer_sauvegarde_photo(MonPc& m, const std::string& session, std::string_view cle,
                                                         std::string_view nom, std::uint64_t taille,
                                                         std::uint64_t annee, std::uint64_t mois);

// Records a verified photo in the index and the phone's counters (a key recorded again
// replaces its entry and is not counted twice).
ResultatMonPc<void> noter_photo_sauvee(MonPc& m, const std::string& tel, const std::string& cle,
                                       const fs::path& chemin, std::uint64_t taille, const std::string& sha256);

// The backup key as kept: ASCII letters, digits, "-", ":" and "_", at most 96.
std::string filtrer_cle_photo(std::string_view cle);

} // namespace zizuze::mon_pc
