// Copies of one title: which elements are the same work (two resolutions of a film, an
// episode downloaded twice, a series split over two folders), and the merge of their
// catalogue entries into one entry that lists its versions, the best copy first.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

struct ElementDoublon {
    std::string titre;
    std::optional<std::string> identifiant;
    std::optional<std::uint64_t> annee;
};

// Groups of element indices: every index once, groups ordered by their smallest index.
// `annee_inconnue_compatible`: an unknown year goes with any year (series) or only with
// another unknown year (films).
std::vector<std::vector<std::size_t>> doublons_grouper(std::span<const ElementDoublon> elements,
                                                       bool annee_inconnue_compatible);

// Index forest with path compression.
std::size_t doublons_racine(std::vector<std::size_t>& parents, std::size_t i);
void doublons_unir(std::vector<std::size_t>& parents, std::size_t a, std::size_t b);

struct VersionsFusionnees {
    nlohmann::json entree; // the kept copy, with "versions"; null for no copy
    std::vector<nlohmann::json> autres;
};

VersionsFusionnees versions_fusionner(std::vector<nlohmann::json> copies);

} // namespace zizuze::mediatheque
