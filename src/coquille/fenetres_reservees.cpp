#include "coquille/fenetres_reservees.hpp"

#include "coquille/texte.hpp"

namespace zizuze::coquille {

std::expected<void, std::string> exiger_document_a_part(std::string_view label)
{
    for (std::string_view prefixe : {"pdf-", "office-", "texte-", "image-", "video-", "archives-"})
        if (label.starts_with(prefixe))
            return {};
    if (label == "musique" || (label.starts_with("note-") && forme_uuid(label.substr(5))))
        return {};
    return std::unexpected("réservé aux documents à part");
}

} // namespace zizuze::coquille
