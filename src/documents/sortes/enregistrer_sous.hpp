// The end of a document window's save as: the path the save panel answered, with the
// document's extension added when it lacks it. The panel confirmed its own path only, so an
// existing file that the added extension names is replaced only when the user agrees.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/application.hpp"

namespace zizuze::documents {

// None when the user declined (`defaut`: the name shown when the path has none).
std::optional<std::filesystem::path> nom_etendu_confirme(const cadre::Application& appli, const std::string& label,
                                                         const std::filesystem::path& choisi,
                                                         std::string_view extension, std::string_view defaut);

} // namespace zizuze::documents
