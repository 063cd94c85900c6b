#include "appli/sortes_documents.hpp"

#include "archives/mod/documents_ouverts.hpp"
#include "documents/crochets.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/enregistrement.hpp"
#include "image/description_image.hpp"
#include "notes_a_part/sequence_fermeture.hpp"
#include "office/description_office.hpp"
#include "pdf/description.hpp"
#include "pdf/fenetres.hpp"
#include "texte/description.hpp"
#include "video/description_video.hpp"

namespace zizuze::appli {

void brancher_sortes_documents()
{
    for (const auto* d : {&pdf::description_pdf(), &office::description_office(), &texte::description_texte(),
                          &image::description_image(), &video::description_video()})
        documents::decrire_sorte(*d);
    auto& crochets = documents::crochets_documents();
    crochets.sequence_fermeture = notes_a_part::sequence_de_fermeture;
    crochets.fichier_archive = archives::fichier_a_rouvrir;
    crochets.archive_occupee = archives::archive_occupee;
    fichiers::installer_rattachement_pdf(pdf::pdf_rattacher_fichier);
}

} // namespace zizuze::appli
