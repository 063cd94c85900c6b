// The pending share choice the picker page works on. This system opens none: the listing
// below finds no source and the commands find nothing to release.
#pragma once

#include <future>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "plateforme/verrou.hpp"

namespace zizuze::partage {

struct ChoixEnAttente {
    nlohmann::json options;
    nlohmann::json sources = nlohmann::json::array(); // last listed for the picker page
    std::shared_ptr<std::promise<void>> attente;      // released without a choice
};

plateforme::Verrou<std::optional<ChoixEnAttente>>& choix_partage();

// Takes the pending choice out and releases its waiter; false when none was pending.
bool liberer_choix();

// The sources this system offers the picker: none.
nlohmann::json lister_sources();

} // namespace zizuze::partage
