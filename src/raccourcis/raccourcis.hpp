// Short names of the site's sections and games: a launch argument "zizuze://ouvrir/<name>"
// opens the main window on that page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::raccourcis {

inline constexpr std::string_view PREFIXE_LIEN = "zizuze://ouvrir/";

struct RaccourciSite {
    std::string nom;
    std::string chemin; // path on the site, beginning with "/"
    bool operator==(const RaccourciSite&) const = default;
};

// The 45 rows, sections first, then one per game of the site.
std::span<const RaccourciSite> table_raccourcis();
// The table for a list of games: the sections, then "jeu-<id>" → "/games?jeu=<id>" for each.
std::vector<RaccourciSite> construire_table(std::span<const std::string_view> jeux);

// The row named exactly so (case matters); none for an empty or unknown name.
std::optional<RaccourciSite> raccourci_chercher(std::string_view nom);

// The first argument after the program path that, trimmed, is a link naming a row.
std::optional<RaccourciSite> raccourci_des_arguments(const std::vector<std::string>& arguments);

// The row's path resolved against the site's address; none when that gives no valid address.
std::optional<std::string> adresse_du_raccourci(const std::string& site, const RaccourciSite& raccourci);

} // namespace zizuze::raccourcis
