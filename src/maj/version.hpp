// Version texts of the update service: "v1.2.3-beta" reads as 1, 2, 3; archive names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::maj {

using Version = std::array<std::uint64_t, 3>;

std::optional<Version> maj_lire_version(std::string_view texte);
// "Zizuze-x.y.z.app.tar.gz"; none when the version does not read.
std::optional<std::string> maj_nom_archive(std::string_view version);
// True only for a version that reads and is strictly newer than the running one.
bool maj_plus_recente(std::string_view version);
std::string_view version_appli();

} // namespace zizuze::maj
