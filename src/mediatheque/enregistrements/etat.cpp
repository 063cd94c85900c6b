#include "mediatheque/enregistrements/etat.hpp"

#include "mediatheque/enregistrements/journal.hpp"

namespace zizuze::mediatheque {

GardeMediatheque mediatheque_verrouiller(ContexteMediatheque& contexte)
{
    // The mark stays: every later taker is told again, as the owner wants it.
    GardeMediatheque garde = contexte.etat.verrouiller();
    if (garde.empoisonne())
        journaliser("médiathèque : état récupéré après une panique");
    return garde;
}

std::shared_ptr<const std::string> catalogue_poignee(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return garde->instantane;
}

std::optional<std::filesystem::path> mediatheque_dossier_images(const std::optional<std::filesystem::path>& dossier)
{
    if (!dossier)
        return std::nullopt;
    return *dossier / "mediatheque" / "images";
}

} // namespace zizuze::mediatheque
