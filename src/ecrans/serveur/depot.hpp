// Uploads from the owner's phone: POST "/zizuze/v1/depot?nom=...".
#pragma once

#include <filesystem>
#include <string>

#include "ecrans/contexte.hpp"

namespace zizuze::ecrans {

inline constexpr std::uint64_t DEPOT_MAX = 4'294'967'296ull;
inline constexpr std::uint32_t DEPOTS_SIMULTANES = 2;

// Writes the body into a new temporary file (exclusive create), flushed to disk.
std::expected<void, ErreurFlux> ecrire_depot(const std::filesystem::path& temporaire, std::string_view debut,
                                             std::uint64_t longueur, const ContexteServeur& contexte, Flux& flux);

IssueRoute route_depot(Flux& flux, const RequeteLue& requete, std::string& debut, ContexteServeur& contexte);

// The folder inside the receiving folder where phones' files go.
std::filesystem::path dossier_du_telephone(const std::filesystem::path& reception);

} // namespace zizuze::ecrans
