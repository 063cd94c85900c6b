#include "cadre/appli/exiger.hpp"

#include "coquille/texte.hpp"

namespace zizuze::appli {

std::expected<void, std::string> exiger_document_a_part(std::string_view label)
{
    for (std::string_view prefixe : {"pdf-", "office-", "texte-", "image-", "video-", "archives-"})
        if (label.starts_with(prefixe))
            return {};
    if (label == "musique" || (label.starts_with("note-") && coquille::forme_uuid(label.substr(5))))
        return {};
    return std::unexpected("réservé aux documents à part");
}

std::expected<cadre::Fenetre, std::string> fenetre_principale(const cadre::Extraction& x)
{
    auto fenetre = x.fenetre();
    if (!fenetre)
        return std::unexpected(fenetre.error());
    if (auto r = exiger_principale(fenetre->label()); !r)
        return std::unexpected(r.error());
    return fenetre;
}

} // namespace zizuze::appli
