// The catalogue as a child profile sees it: the items its age limit, its allowed list and
// the catalogue's own marks let through, sagas and series trimmed to match, and the set of
// ids it may fetch. One view per snapshot and profile, kept in the server context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/contexte.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"

namespace zizuze::mediatheque {

inline constexpr std::size_t VUES_CATALOGUE_MAX = 8;

struct VueCatalogue {
    std::shared_ptr<const std::string> instantane; // the snapshot it was made from (compared by identity)
    ecrans::Enfant profil;
    std::string corps;                             // the filtered catalogue, compact JSON
    std::unordered_set<std::string> permis;        // ids the child may reach
};

// Whether one item is shown to a child with this age limit and allowed list.
bool filtre_enfant(const nlohmann::json& element, std::uint8_t age, const std::vector<std::string>& ids,
                   bool automatique);

// The texts of the array that are in `permis`, in order; an empty array for any other value.
nlohmann::json garder_ids_permis(const nlohmann::json& valeur, const std::unordered_set<std::string>& permis);

// Made without any cache (the catalogue text as it stands).
std::shared_ptr<const VueCatalogue> vue_catalogue_faire(std::shared_ptr<const std::string> instantane,
                                                        const ecrans::Enfant& profil);

// From the context's cache, or made and stored there. Never fails.
std::shared_ptr<const VueCatalogue> vue_catalogue_enfant(ServiceLan& contexte,
                                                         std::shared_ptr<const std::string> instantane,
                                                         const ecrans::Enfant& profil);

// The current snapshot of the server's media library (an empty text without one).
std::shared_ptr<const std::string> instantane_courant(ecrans::ContexteServeur& contexte);

// Whether the profile may reach the item of that name (its id is the part before the first ".").
bool media_permis(ecrans::ContexteServeur& contexte, const ecrans::Profil& profil, std::string_view nom);

} // namespace zizuze::mediatheque
