// Guards of the commands reserved to one window, by the caller's label.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zizuze::coquille {

// Succeeds only for the label "main" exactly.
inline std::expected<void, std::string> exiger_principale(std::string_view label)
{
    if (label == "main")
        return {};
    return std::unexpected("réservé à la fenêtre principale");
}

// Side document windows by label: the windows of a registered document kind
// (coquille/labels_documents.hpp).
std::expected<void, std::string> exiger_document_a_part(std::string_view label);

} // namespace zizuze::coquille
