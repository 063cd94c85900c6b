// The library folders a share may name: each library folder and every folder below it
// that holds tracks, under an opaque id; the check of a new share; the page's share view.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

inline constexpr std::size_t DOSSIERS_PARTAGE_MAX = 20000;

struct DossierPartage {
    std::string id; // 32 hexadecimal digits
    std::filesystem::path chemin;
    std::string nom; // "Music › Rock › 80s"
    std::uint64_t titres = 0;
};

// Sorted by lower-cased name.
std::vector<DossierPartage> lister_dossiers_bibliotheque(const std::vector<std::filesystem::path>& dossiers,
                                                         const std::vector<MorceauMusique>& morceaux,
                                                         const std::array<std::uint8_t, 32>& cle);

// {"dossiers": [{"c", "n", "p", "t"}], "v": 2} for the owner's phone, cached like the catalogue.
std::expected<std::shared_ptr<const std::string>, std::string> lister_dossiers_partage_musique(EtatPartageMusique& etat);

// A share sent by the page or the phone, checked against the folders; or its refusal text.
std::expected<PartageMusique, std::string> valider_partage_musique(const nlohmann::json& valeur,
                                                                   const std::vector<DossierPartage>& dossiers);

nlohmann::json partages_musique_json(const PartagesMusique& partages, const std::vector<DossierPartage>& dossiers);

} // namespace zizuze::musique::partage
