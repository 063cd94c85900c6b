// The batch of album covers sent to phones: as many cover files as 4 MiB allow, the rest
// left for a later request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::musique::partage {

inline constexpr std::uint64_t POCHETTES_BUDGET = 4'194'304;

struct PochetteTrouvee {
    std::filesystem::path chemin;
    std::string type; // media type of the image
};

// The music sharing state's lookup of one track's cover within the request's access.
using TrouverPochette = std::function<std::optional<PochetteTrouvee>(std::string_view id)>;

// {"absentes": [...], "pochettes": {id: {"b64", "type"}}, "suivantes": [...]}, ids taken
// in the order given. The first cover read is always sent, whatever its size.
nlohmann::json pochettes_json(const std::vector<std::string>& ids, const TrouverPochette& trouver);

} // namespace zizuze::musique::partage
