#include "coquille/fenetres_reservees.hpp"

#include "coquille/labels_documents.hpp"

namespace zizuze::coquille {

std::expected<void, std::string> exiger_document_a_part(std::string_view label)
{
    if (labels_de_sorte(label))
        return {};
    return std::unexpected("réservé aux documents à part");
}

} // namespace zizuze::coquille
