#include "appli/pdf_ouverts.hpp"

namespace zizuze::appli {

std::vector<fichiers::FichierEmballe> prendre_pdf_ouverts(const cadre::Application& appli)
{
    std::vector<fichiers::FichierEmballe> liste;
    auto file = appli.etat<PdfOuverts>();
    if (!file)
        return liste;
    auto g = file->file.verrouiller();
    if (g.empoisonne())
        return liste;
    for (auto& d : *g)
        liste.push_back({std::move(d.nom), std::string(d.complement.begin(), d.complement.end()), std::move(d.octets)});
    g->clear();
    return liste;
}

} // namespace zizuze::appli
